"""cmake --install puts a package that Debian's interpreter imports, with the
extension finding the installed library beside it, wherever the prefix."""

import ast
import os
import re
import subprocess
import sys
from pathlib import Path

import pytest


def test_installed_package_imports_with_its_own_library(tmp_path):
    build = os.environ.get("VOLPROFILE_BUILD_DIR")
    if not build:
        pytest.fail("VOLPROFILE_BUILD_DIR is not set (CTest sets it)")
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", build, "--prefix", prefix],
                   check=True, capture_output=True)
    version = f"python{sys.version_info.major}.{sys.version_info.minor}"
    site = prefix / "lib" / version / "dist-packages"
    probe = (
        "import volprofile, numpy as np\n"
        "p = volprofile.Profile('0.25')\n"
        "p.add_ticks(np.array([1.0, 1.25, 1.0]), np.array([1, 2, 3]))\n"
        "assert p.levels().tolist() == [(1.0, 1.0, 1.0, 4.0), (1.25, 1.25, 1.25, 2.0)]\n"
        "maps = open('/proc/self/maps').read().split()\n"
        "print(volprofile.__file__)\n"
        "print(sorted({m for m in maps if 'libvolprofile.so' in m}))\n"
    )
    environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    environment["PYTHONPATH"] = str(site)
    completed = subprocess.run([sys.executable, "-c", probe], cwd=tmp_path,
                               env=environment, capture_output=True, text=True)
    assert completed.returncode == 0, completed.stderr
    module_file, libraries = completed.stdout.splitlines()
    assert module_file.startswith(str(site))
    libraries = ast.literal_eval(libraries)
    assert libraries and all(path.startswith(str(prefix / "lib") + "/")
                             for path in libraries), libraries


def test_the_stubs_name_everything_the_package_exports():
    import volprofile

    stub = ast.parse((Path(volprofile.__file__).parent / "__init__.pyi").read_text())
    names = {node.name for node in stub.body
             if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    assert set(volprofile.__all__) - names == set()
    profile_stub = next(node for node in stub.body
                        if isinstance(node, ast.ClassDef) and node.name == "Profile")
    methods = {node.name for node in profile_stub.body
               if isinstance(node, ast.FunctionDef)}
    public = {name for name in dir(volprofile.Profile) if not name.startswith("_")}
    assert public - methods - {"tick_size", "volume_decimals", "ticks_per_row",
                               "folded", "total_volume"} == set()


def test_pip_install_into_a_fresh_venv_gives_a_module_with_its_version(tmp_path):
    # What a Python user types: a venv of Debian's interpreter that sees its
    # numpy and pandas, and pip without a package index.
    root = Path(__file__).resolve().parents[2]
    venv = tmp_path / "venv"
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages",
                    venv], check=True)
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("PYTHONPATH", "PIP_INDEX_URL")}
    python = str(venv / "bin" / "python")
    installed = subprocess.run(
        [python, "-m", "pip", "install", "--no-build-isolation", "--no-index",
         "--no-deps", str(root)], env=environment, capture_output=True, text=True)
    assert installed.returncode == 0, installed.stdout[-3000:] + installed.stderr[-3000:]
    probe = (
        "import importlib.metadata, numpy as np, volprofile\n"
        "p = volprofile.Profile('0.25')\n"
        "p.add_ticks(np.array([1.0, 1.25, 1.0]), np.array([1, 2, 3]))\n"
        "assert p.levels()['volume'].tolist() == [4.0, 2.0]\n"
        "print(volprofile.__file__)\n"
        "print(volprofile.__version__, importlib.metadata.version('pyvolprofile'))\n"
    )
    completed = subprocess.run([python, "-c", probe], cwd=tmp_path,
                               env=environment, capture_output=True, text=True)
    assert completed.returncode == 0, completed.stderr
    module_file, versions = completed.stdout.splitlines()
    assert module_file.startswith(str(venv))
    version = re.search(r"project\(volprofile\s+VERSION\s+([0-9.]+)",
                        (root / "CMakeLists.txt").read_text()).group(1)
    assert versions.split() == [version, version]
    subprocess.run([python, "-m", "pip", "uninstall", "-y", "pyvolprofile"],
                   env=environment, check=True, capture_output=True)
    gone = subprocess.run([python, "-c", "import volprofile"], cwd=tmp_path,
                          env=environment, capture_output=True, text=True)
    assert "No module named 'volprofile'" in gone.stderr
