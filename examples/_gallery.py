"""What the scripts of the gallery share: their command line and their
pictures (matplotlib is optional). Copy this file beside a script you take
away."""

import argparse
import os
import tempfile


def options(name, description, writes=True, **extra):
    """Read the command line every script of the gallery shares: --quick and --out.

    Takes the script's name (its default folder is movra-examples/<name> under
    the system's temporary directory), a one-line description, whether the
    script writes files (one that does not still accepts --out, and leaves the
    folder alone), and the help text of each further option taking a value
    (``logs="..."`` gives --logs); returns the parsed arguments, with ``out``
    made to exist when the script writes. Exits (argparse's rules) on a bad
    command line.
    """
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--quick", action="store_true", help="small budgets: a few seconds")
    for option, text in extra.items():
        parser.add_argument(f"--{option}", help=text)
    default = os.path.join(tempfile.gettempdir(), "movra-examples", name)
    note = "" if writes else "; this script writes no file"
    parser.add_argument("--out", default=default, help=f"output folder (default {default}){note}")
    args = parser.parse_args()
    if writes:
        os.makedirs(args.out, exist_ok=True)
    return args


def pyplot():
    """matplotlib's pyplot, drawing into files only; None (and a line saying so)
    when matplotlib is not installed."""
    try:
        import matplotlib
    except ImportError:
        print("matplotlib is not installed: no pictures (pip install matplotlib)")
        return None
    matplotlib.use("Agg")  # no window: pictures go to files
    import matplotlib.pyplot as plt
    return plt


def save(fig, folder, file_name, what):
    """Write a figure as a PNG file into a folder, close it and say so.

    Takes the matplotlib figure, the folder, the file name and a few words on
    what the picture shows; returns the path of the file.
    """
    import matplotlib.pyplot as plt
    path = os.path.join(folder, file_name)
    fig.tight_layout()
    fig.savefig(path, dpi=100)
    plt.close(fig)
    print(f"{what} drawn into {path}")
    return path
