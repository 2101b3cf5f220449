"""A first optimisation with movra: grows with the engine."""
import movra

print("movra imported from", movra.__file__)
