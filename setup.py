"""The extension of the tjtools package is built by the project's CMake
build, which alone lists the sources and the libraries: this file only runs
it for the one target, with the interpreter pip runs, and takes the version
from the project's CMakeLists.txt (the programs' version)."""

import os
import pathlib
import re
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    found = re.search(r"project\(\s*\w+\s+VERSION\s+([0-9][0-9.]*)", text)
    if found is None:
        raise RuntimeError("CMakeLists.txt names no project VERSION")
    return found.group(1)


class CMakeBuild(build_ext):
    """Configures the CMake build without tests and builds the module."""

    def build_extension(self, ext):
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        out = build / "module"
        subprocess.run(
            [
                "cmake", "-S", str(ROOT), "-B", str(build),
                "-DCMAKE_BUILD_TYPE=Release",
                "-DTJ_PYTHON=ON", "-DTJ_BUILD_TESTS=OFF", "-DTJ_BUILD_BENCH=OFF",
                "-DPython_EXECUTABLE=" + sys.executable,
                "-DTJ_PYTHON_PACKAGE_DIR=" + str(out),
            ],
            check=True,
        )
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(os.cpu_count() or 1, 4)))
        subprocess.run(
            ["cmake", "--build", str(build), "--target", "tjtools", "-j", jobs], check=True
        )
        built = sorted(out.glob("_tjtools*.so"))
        if len(built) != 1:
            raise RuntimeError("the CMake build made no single module in %s" % out)
        target.parent.mkdir(parents=True, exist_ok=True)
        self.copy_file(str(built[0]), str(target))


setup(
    version=project_version(),
    ext_modules=[Extension("tjtools._tjtools", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
