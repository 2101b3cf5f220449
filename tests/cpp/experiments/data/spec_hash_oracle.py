"""Reference hashes for the experiment spec hash: 64-bit FNV-1a over the bytes
of a canonical text, written as 16 lower-case hex digits.

The canonical texts are those the experiment tests expect the writer to
produce; this script hashes them independently and prints the values the
tests hold.

Run: python3 spec_hash_oracle.py
"""

WORKED_EXAMPLE = (
    'name = "demo"\n'
    "seeds = [\n    1,\n    2,\n]\n"
    "budgets = [1000]\n"
    "\n[[algorithms]]\n"
    'name = "de"\n'
    "\n[algorithms.preset]\n"
    'kind = "de_rand_1"\n'
    "pop_size = 20\n"
    "\n[[algorithms]]\n"
    'name = "sa"\n'
    "\n[algorithms.preset]\n"
    'kind = "sa"\n'
    "\n[[problems]]\n"
    'suite = "bbob"\n'
    "fid = 1\n"
    "dim = 5\n"
    "instances = [\n    1,\n    2,\n]\n"
)

INLINE_VARIANT = WORKED_EXAMPLE.replace(
    'name = "sa"\n\n[algorithms.preset]\nkind = "sa"\n',
    'name = "rs"\nspec_toml = """\npop_size = 10\nname = "rs"\n"""\n',
)

EMPTY = 'name = "x"\nseeds = []\nbudgets = []\nalgorithms = []\nproblems = []\n'


def fnv1a64(data: bytes) -> str:
    h = 0xCBF29CE484222325
    for b in data:
        h ^= b
        h = (h * 0x100000001B3) % (1 << 64)
    return "%016x" % h


if __name__ == "__main__":
    for name, text in [("worked example", WORKED_EXAMPLE), ("inline variant", INLINE_VARIANT),
                       ("empty lists", EMPTY)]:
        print(name, fnv1a64(text.encode("utf-8")))
