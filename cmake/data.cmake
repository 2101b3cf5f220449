# Which data files are compiled into which library. Each entry is a path under
# data/; the generated symbol is movra::data::<path as a C identifier>.

# The three public TSPLIB instances offered by name come from outside the
# repository (MOVRA_TSPLIB_DIR).
include(${CMAKE_CURRENT_LIST_DIR}/tsplib.cmake)
