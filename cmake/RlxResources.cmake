# Embedding of program resources; filled in with the resource mechanism.
