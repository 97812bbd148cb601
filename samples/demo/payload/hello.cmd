@echo Hello from the demo setup program
