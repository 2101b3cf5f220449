"""PyRng: the engine's seeded streams from Python. Draws repeat bit for bit
from a master seed and a path, paths extend by split, and the argument and
fault rules of the binding layer hold."""

import pytest

import movra._movra as m

U64_MAX = 2 ** 64 - 1


def draws(rng, k=8):
    return [rng.next_f64() for _ in range(k)]


def test_same_seed_and_path_same_draws():
    a, b = m.PyRng.from_master(7, [0, 1]), m.PyRng.from_master(7, [0, 1])
    seq_a = [(a.next_f64(), a.next_below(1000), a.next_below(U64_MAX)) for _ in range(20)]
    seq_b = [(b.next_f64(), b.next_below(1000), b.next_below(U64_MAX)) for _ in range(20)]
    assert seq_a == seq_b
    assert all(0 <= x < 1000 for _, x, _ in seq_a)
    # Another seed or another path is another stream.
    assert draws(m.PyRng.from_master(7, [0, 1])) != draws(m.PyRng.from_master(8, [0, 1]))
    assert draws(m.PyRng.from_master(7, [0, 1])) != draws(m.PyRng.from_master(7, [1, 0]))
    # Any sequence of ints is a path.
    assert draws(m.PyRng.from_master(7, (0, 1))) == draws(m.PyRng.from_master(7, range(2)))


def test_paths_extend_by_split():
    root = m.PyRng.from_master(11, [])
    assert draws(root.split(5)) == draws(m.PyRng.from_master(11, [5]))
    assert draws(root.split(5).split(U64_MAX)) == draws(m.PyRng.from_master(11, [5, U64_MAX]))
    assert draws(m.PyRng.from_master(11, [])) != draws(m.PyRng.from_master(11, [0]))


def test_split_leaves_the_parent_alone():
    r, fresh = m.PyRng.from_master(3, [2]), m.PyRng.from_master(3, [2])
    assert draws(r.split(3)) == draws(r.split(3))
    assert draws(r) == draws(fresh)


def test_next_below_one_consumes_an_output():
    a, b = m.PyRng.from_master(7, [0, 1]), m.PyRng.from_master(7, [0, 1])
    assert all(a.next_below(1) == 0 for _ in range(3))
    for _ in range(3):
        b.next_f64()
    assert a.next_f64() == b.next_f64()


def test_next_f64_is_a_multiple_of_two_to_the_minus_53_below_one():
    r = m.PyRng.from_master(1, [9])
    for x in draws(r, 2000):
        assert 0.0 <= x < 1.0
        assert (x * 2.0 ** 53).is_integer()


def test_argument_errors():
    r = m.PyRng.from_master(0, [])
    for call in (lambda: r.next_below(2 ** 64), lambda: r.next_below(-1), lambda: r.split(-1),
                 lambda: m.PyRng.from_master(-1, []), lambda: m.PyRng.from_master(0, [2 ** 64])):
        with pytest.raises(OverflowError):
            call()
    with pytest.raises(TypeError, match=r"^argument 'path': a 'str' cannot be read as a sequence"):
        m.PyRng.from_master(0, "12")
    with pytest.raises(TypeError, match=r"^argument 'n': "):
        r.next_below(2.0)
    with pytest.raises(TypeError, match=r"^argument 'child_id': "):
        r.split("1")
    with pytest.raises(TypeError, match=r"^argument 'master_seed': "):
        m.PyRng.from_master(None, [])
    with pytest.raises(TypeError, match="^No constructor defined for PyRng$"):
        m.PyRng()


def test_next_below_zero_is_an_internal_fault_that_leaves_the_stream():
    r, fresh = m.PyRng.from_master(4, [1]), m.PyRng.from_master(4, [1])
    with pytest.raises(m.InternalFault, match=r"^assertion failed: n > 0$"):
        r.next_below(0)
    assert draws(r) == draws(fresh)


def test_a_stream_used_from_inside_its_own_call_is_refused():
    r, fresh = m.PyRng.from_master(4, [1]), m.PyRng.from_master(4, [1])

    class Reenters:
        def __init__(self, action):
            self.action = action

        def __index__(self):
            self.action()
            return 10

    for action, method in [(r.next_f64, "next_f64"), (lambda: r.split(1), "split"),
                           (lambda: r.next_below(3), "next_below")]:
        with pytest.raises(RuntimeError, match=rf"^PyRng is in use: {method}\(\) cannot run "):
            r.next_below(Reenters(action))
    # Nothing was drawn, and the stream is usable again.
    assert draws(r) == draws(fresh)
    # Another stream may be drawn from meanwhile.
    other = m.PyRng.from_master(5, [])
    assert 0 <= r.next_below(Reenters(other.next_f64)) < 10
