Devaro sample file $GENSCTB.R
