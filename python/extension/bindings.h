#ifndef VOLPROFILE_PYTHON_EXTENSION_BINDINGS_H
#define VOLPROFILE_PYTHON_EXTENSION_BINDINGS_H

// What the files of bindings share: the Python profile object and the
// conversions of arguments and results.

#include "array_input.h"
#include "profile.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <mutex>
#include <string>

namespace volprofile {
namespace python {

namespace py = pybind11;

// The Python object: a profile and the lock that keeps two threads from
// changing it at once while the GIL is released. Whoever waits for the lock
// has released the GIL first, so that the holder can always take the GIL.
struct ProfileHandle {
  explicit ProfileHandle(std::unique_ptr<Profile> pProfile)
      : m_pProfile(std::move(pProfile)) {}
  std::unique_ptr<Profile> m_pProfile;
  std::mutex m_mutex;
};

} // namespace python
} // namespace volprofile

namespace pybind11 {
namespace detail {

// A Profile made by Profile.__new__ without __init__ has no profile behind
// it: pybind11 would hand out uninitialised memory, so every use of such an
// object raises TypeError instead.
template <>
class type_caster<volprofile::python::ProfileHandle>
    : public type_caster_base<volprofile::python::ProfileHandle> {
public:
  bool load(handle src, bool convert) {
    return load_impl<type_caster<volprofile::python::ProfileHandle>>(src,
                                                                     convert);
  }
  void load_value(value_and_holder &&v_h) {
    if (!v_h.holder_constructed()) {
      throw type_error("this Profile was never initialised: make one with "
                       "Profile(tick_size)");
    }
    type_caster_base<volprofile::python::ProfileHandle>::load_value(
        std::move(v_h));
  }
};

} // namespace detail
} // namespace pybind11

namespace volprofile {
namespace python {

// Takes the handle's lock, the GIL released while waiting.
std::unique_lock<std::mutex> Lock(ProfileHandle &handle);

ProfileHandle *NewHandle(std::unique_ptr<Profile> pProfile);
// The profile as a new Python Profile.
py::object TakeProfile(std::unique_ptr<Profile> pProfile);

// The value area in the caller's units.
struct ValueAreaResult {
  py::object point_of_control;
  py::object low;
  py::object high;
  py::object low_edge;
  py::object high_edge;
  double volume = 0.0;
  double total_volume = 0.0;
  int levels = 0;
};

// A price of nTicks ticks: a Python int of ticks with bTicks, else the
// nearest float.
py::object PriceObject(std::int64_t nTicks, const Decimal &unit, bool bTicks);

// A tick size argument (0.25, "0.25", Decimal) as an exact decimal, or
// ValueError.
Decimal TickSizeFromObject(const py::handle &tickSize);

// A str or os.PathLike argument as a file name.
std::string PathArgument(const py::object &path);

NumericView View(const py::array &array);

// A one-dimensional, contiguous numeric array of the argument, or TypeError
// or ValueError naming it.
py::array NumericArray(const py::handle &object, const char *name);

void RequireSameLength(const py::array &a, const char *aName,
                       const py::array &b, const char *bName);

// Raises ValueError for an input problem, naming the element and its value.
[[noreturn]] void RaiseInputError(const InputError &error,
                                  const py::array &array, const char *name,
                                  const Decimal &unit, int nVolumeDecimals);

// Adds the analysis bindings (TPO, developing levels, naked points of
// control, volume nodes) to the module.
void BindAnalysis(py::module_ &m);

} // namespace python
} // namespace volprofile

#endif // VOLPROFILE_PYTHON_EXTENSION_BINDINGS_H
