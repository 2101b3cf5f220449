# Which data files are compiled into which library. Each entry is a path under
# data/; the generated symbol is movra::data::<path as a C identifier>.

# The three public TSPLIB instances offered by name.
movra_embed(movra_problems tsplib/berlin52.tsp tsplib/eil51.tsp tsplib/st70.tsp)
