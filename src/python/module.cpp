// Entry point of the extension module movra._movra.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace {

PyModuleDef movra_module = {
    PyModuleDef_HEAD_INIT, "_movra", "movra's native engine.", -1, nullptr,
    nullptr,               nullptr,  nullptr,                   nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__movra(void) { return PyModule_Create(&movra_module); }
