Devaro sample file $MENURPT.R
