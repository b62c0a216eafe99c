// The sub-command bodies live beside this file.
