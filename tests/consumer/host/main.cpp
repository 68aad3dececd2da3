// A host outside the tree: fills, sorts and searches a volume index, and
// catches the library's exceptions across the library boundary.
#include <volprofile/volprofile.h>

#include <cstdio>

namespace {

class CHostIndex : public CVolIndexArray {
public:
  void SortByVolume() { Sort(&CVolIndexArray::Compare); }
};

} // namespace

int main() {
  CHostIndex index;
  index.Add(CVolIndex(0, 5.0));
  index.Add(CVolIndex(1, 2.0));
  index.Add(CVolIndex(2, 5.0));
  index.Add(CVolIndex(3, 0.0));
  index.SortByVolume();
  const int found = index.FindIndexArrayIndex(5.0, 2);

  bool invalidCaught = false;
  try {
    index.GetAt(index.GetSize());
  } catch (CException *e) {
    invalidCaught = dynamic_cast<CInvalidArgException *>(e) != nullptr;
    e->Delete();
  }

  CString text;
  text.Format("found %d of %d", found, index.GetSize());
  std::printf("%s\n", text.GetString());
  return found == 3 && invalidCaught && text == "found 3 of 4" ? 0 : 1;
}
