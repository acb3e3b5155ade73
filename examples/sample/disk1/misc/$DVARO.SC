Devaro sample file $DVARO.SC
