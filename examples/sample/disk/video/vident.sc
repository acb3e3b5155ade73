Devaro sample video script
