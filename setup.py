"""Builds the extension of the pyvolprofile distribution with the project's
CMake build: the volprofile library, the command's reading code and the
pybind11 module, laid out in the package with the library beside the
extension (which finds it by an rpath of $ORIGIN). The metadata is in
pyproject.toml; the version is the CMake project's."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def project_version() -> str:
    text = (ROOT / "CMakeLists.txt").read_text()
    found = re.search(r"project\(volprofile\s+VERSION\s+([0-9.]+)", text)
    if not found:
        raise RuntimeError("CMakeLists.txt names no project version")
    return found.group(1)


class CMakeBuild(build_ext):
    """Configures and builds the module's CMake target, then copies the
    extension and the shared library into the package."""

    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            f"-DPython3_EXECUTABLE={sys.executable}",
            "-DVOLPROFILE_BUILD_PYTHON=ON",
            "-DVOLPROFILE_BUILD_TESTS=OFF",
            "-DVOLPROFILE_BUILD_EXAMPLES=OFF",
            "-DVOLPROFILE_BUILD_BENCH=OFF",
            # The library in the package folder itself: the extension's
            # rpath is then $ORIGIN.
            "-DVOLPROFILE_PYTHON_INSTALL_DIR=package",
            "-DCMAKE_INSTALL_LIBDIR=package/volprofile",
            "-DCMAKE_BUILD_WITH_INSTALL_RPATH=ON",
        ]
        subprocess.run(configure, check=True)
        jobs = str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", str(build), "--target",
                        "volprofile_python", "--parallel", jobs], check=True)
        target = Path(self.get_ext_fullpath(ext.name)).resolve()
        target.parent.mkdir(parents=True, exist_ok=True)
        built = build / "python" / "volprofile"
        extension = next(built.glob("_volprofile*.so"))
        shutil.copyfile(extension, target.parent / extension.name)
        libraries = build / "src" / "volprofile"
        # The file under the name the extension asks for, its soname
        # (libvolprofile.so.0): the shortest of the versioned names.
        soname = min((p.name for p in libraries.glob("libvolprofile.so.*")),
                     key=len)
        shutil.copyfile((libraries / soname).resolve(), target.parent / soname)


# setuptools writes its egg-info there before it makes the folder.
os.makedirs(ROOT / "build" / "python-package", exist_ok=True)

setup(
    version=project_version(),
    ext_modules=[Extension("volprofile._volprofile", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": "build/python-package"},
             "egg_info": {"egg_base": "build/python-package"}},
)
