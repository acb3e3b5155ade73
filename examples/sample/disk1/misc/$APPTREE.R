Devaro sample file $APPTREE.R
