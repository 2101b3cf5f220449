# Which data files are compiled into which library. Each entry is a path under
# data/; the generated symbol is movra::data::<path as a C identifier>.
