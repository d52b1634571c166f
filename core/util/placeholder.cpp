// Replaced by the first core utility.
