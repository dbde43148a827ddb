" brem source files end in .brm.
autocmd BufRead,BufNewFile *.brm setfiletype brem
