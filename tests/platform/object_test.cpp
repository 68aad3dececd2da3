#include <volprofile/volprofile.h>

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

// A host class with a run-time record of its own, derived from CObject's.
class CHostObject : public CObject {
public:
  static const CRuntimeClass classCHostObject;
  const CRuntimeClass *GetRuntimeClass() const override {
    return &classCHostObject;
  }
  void AssertValid() const override { ++m_nChecked; }
  mutable int m_nChecked = 0;
};
const CRuntimeClass CHostObject::classCHostObject = {
    "CHostObject", sizeof(CHostObject), &CObject::classCObject};

TEST(CObject, LibraryClassesReportCObjectsRuntimeClass) {
  const CVolIndexArray index;
  const CRuntimeClass *record = index.GetRuntimeClass();
  EXPECT_EQ(record, &CObject::classCObject);
  EXPECT_STREQ(record->m_lpszClassName, "CObject");
  EXPECT_EQ(record->m_pBaseClass, nullptr);
  EXPECT_TRUE(index.IsKindOf(&CObject::classCObject));
  EXPECT_FALSE(index.IsKindOf(&CHostObject::classCHostObject));
}

TEST(CObject, RuntimeClassDerivation) {
  const CRuntimeClass &host = CHostObject::classCHostObject;
  const CRuntimeClass &root = CObject::classCObject;
  EXPECT_TRUE(host.IsDerivedFrom(&root));
  EXPECT_TRUE(host.IsDerivedFrom(&host));
  EXPECT_FALSE(root.IsDerivedFrom(&host));
  EXPECT_FALSE(root.IsDerivedFrom(nullptr));

  const CHostObject object;
  const CObject &asRoot = object;
  EXPECT_TRUE(asRoot.IsKindOf(&host));
  EXPECT_TRUE(asRoot.IsKindOf(&root));
}

TEST(CObject, VirtualOperationsDispatchThroughTheRoot) {
  CHostObject object;
  CObject &asRoot = object;
  asRoot.AssertValid();
  EXPECT_EQ(object.m_nChecked, 1);

  // A library object deleted through its root class runs its own destructor
  // (the sanitizer build reports the buffer as leaked otherwise).
  CObject *owned = new CVolIndexArray();
  static_cast<CVolIndexArray *>(owned)->Add(CVolIndex(1, 2.0));
  delete owned;
}

TEST(CDumpContext, WritesToItsStreamOrDrops) {
  std::ostringstream out;
  CDumpContext dc(&out);
  dc << "n=" << 3 << " v=" << 1.5;
  EXPECT_EQ(out.str(), "n=3 v=1.5");

  CDumpContext silent;
  silent << "dropped" << 1 << 2.0;

  // CObject's dump names the class; the arrays' dump and check do nothing.
  std::ostringstream objectOut;
  CDumpContext objectDc(&objectOut);
  CHostObject host;
  static_cast<const CObject &>(host).CObject::Dump(objectDc);
  EXPECT_NE(objectOut.str().find("CHostObject"), std::string::npos);

  std::ostringstream arrayOut;
  CDumpContext arrayDc(&arrayOut);
  CVolIndexArray index;
  index.Add(CVolIndex(0, 1.0));
  index.Dump(arrayDc);
  index.AssertValid();
  EXPECT_EQ(arrayOut.str(), "");
}

} // namespace
