/*
 * Exercises the module's COM entry points: fetching the class factory, creating the plug-in
 * object, locking the server and asking whether the module can unload. Reference counts are read
 * from the return values of AddRef and Release. Live plug-in objects and server locks keep the
 * module loaded across tests, so SetUp and TearDown both require DllCanUnloadNow to answer S_OK. A
 * test that leaks either one fails in its own TearDown.
 */
#include "entry/ComServer.h"

#include <gtest/gtest.h>

#include "plugin/PluginFixture.h"

namespace vq::test {
namespace {

// Any id that is neither the plug-in's class nor one of its interfaces.
constexpr GUID kOtherId = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

class ComServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEnvironment();
    ASSERT_EQ(DllCanUnloadNow(), S_OK) << "an earlier test left the server in use";
  }
  void TearDown() override { EXPECT_EQ(DllCanUnloadNow(), S_OK); }
};

TEST_F(ComServerTest, OtherClassIdIsNotAvailableAndLeavesTheOutPointer) {
  // The variable's own address serves as a non-null marker, which tells an untouched pointer from
  // one set to null.
  void* out = &out;
  EXPECT_EQ(DllGetClassObject(kOtherId, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, &out);
}

TEST_F(ComServerTest, FactoryComesWithOneReferenceForEitherOfItsInterfaces) {
  for (const IID& iid : {IID_IUnknown, IID_IClassFactory}) {
    IUnknown* factory = nullptr;
    ASSERT_EQ(DllGetClassObject(kRenderPluginClassId, iid, reinterpret_cast<void**>(&factory)),
              S_OK);
    ASSERT_NE(factory, nullptr);
    // A result of 2 after one AddRef means the factory was handed out with a count of 1, which the
    // caller has to release.
    EXPECT_EQ(factory->AddRef(), 2u);
    EXPECT_EQ(factory->Release(), 1u);
    EXPECT_EQ(factory->Release(), 0u);
  }
}

TEST_F(ComServerTest, FactoryAsksForAnInterfaceItLacksAndGivesNone) {
  void* out = &out;
  EXPECT_EQ(DllGetClassObject(kRenderPluginClassId, kOtherId, &out), E_NOINTERFACE);
  // Unlike the unknown class id above, an unknown interface id clears the out pointer.
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(DllGetClassObject(kRenderPluginClassId, IID_IClassFactory, nullptr), E_POINTER);
}

TEST_F(ComServerTest, PluginObjectKeepsTheModuleLoadedUntilReleased) {
  IClassFactory* factory = nullptr;
  ASSERT_EQ(DllGetClassObject(kRenderPluginClassId, IID_IClassFactory,
                              reinterpret_cast<void**>(&factory)),
            S_OK);

  // Any outer object refuses aggregation; the factory itself serves as one.
  void* out = &out;
  EXPECT_EQ(factory->CreateInstance(factory, IID_IPrintOemUni, &out), CLASS_E_NOAGGREGATION);
  // The factory is still alive at this point, so the 0 also shows that it is not counted as a live
  // object.
  EXPECT_EQ(liveObjectCount, 0);

  EXPECT_EQ(factory->CreateInstance(nullptr, kOtherId, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(liveObjectCount, 0) << "an object nobody can reach stayed alive";

  IPrintOemUni* plugin = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUni, reinterpret_cast<void**>(&plugin)),
            S_OK);
  // Released first so that the plug-in object alone accounts for the S_FALSE below.
  factory->Release();
  EXPECT_EQ(liveObjectCount, 1);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  EXPECT_EQ(plugin->AddRef(), 2u);
  EXPECT_EQ(plugin->Release(), 1u);

  IUnknown* unknown = nullptr;
  ASSERT_EQ(plugin->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  // QueryInterface raised the same count that plugin uses, so this release takes it from 2 back to
  // 1.
  EXPECT_EQ(unknown->Release(), 1u);
  EXPECT_EQ(plugin->QueryInterface(IID_IClassFactory, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);

  EXPECT_EQ(plugin->Release(), 0u);
  EXPECT_EQ(liveObjectCount, 0);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST_F(ComServerTest, ServerLockKeepsTheModuleLoaded) {
  IClassFactory* factory = nullptr;
  ASSERT_EQ(DllGetClassObject(kRenderPluginClassId, IID_IClassFactory,
                              reinterpret_cast<void**>(&factory)),
            S_OK);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);

  // A second factory undoes the lock, since the lock belongs to the module and not to the factory
  // that set it. Without this step it would outlast the test and fail TearDown.
  ASSERT_EQ(DllGetClassObject(kRenderPluginClassId, IID_IClassFactory,
                              reinterpret_cast<void**>(&factory)),
            S_OK);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

// The object holds one reference on the host's services from PublishDriverInterface until
// DisableDriver or its own end.
TEST_F(ComServerTest, PluginHoldsOneReferenceOnTheHostServices) {
  host::JobSpec job;
  host::Trace trace;
  host::HostDevice device(job, trace);
  IPrintOemDriverUni* services = device.services();
  const auto references = [services] {
    // AddRef returns the raised count, so one less is the count before it; the paired Release
    // leaves the total unchanged.
    const ULONG count = services->AddRef();
    services->Release();
    return count - 1;
  };
  const ULONG before = references();

  IPrintOemUni* plugin = CreatePlugin();
  ASSERT_NE(plugin, nullptr);
  ASSERT_EQ(plugin->PublishDriverInterface(services), S_OK);
  EXPECT_EQ(references(), before + 1);
  EXPECT_EQ(plugin->DisableDriver(), S_OK);
  EXPECT_EQ(references(), before);

  ASSERT_EQ(plugin->PublishDriverInterface(services), S_OK);
  // This time DisableDriver is not called, so the object's end has to give the reference back by
  // itself.
  EXPECT_EQ(plugin->Release(), 0u);
  EXPECT_EQ(references(), before);
}

}  // namespace
}  // namespace vq::test
