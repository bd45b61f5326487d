/*
 * Tests PlanInventory, which moves a plan between the main Vault and a document's protocol::Plan
 * message and room metadata, and loads plans into a separate export Vault whose scene nodes go
 * under the export root. The fixture builds a catalogue and two Vaults and hands their addresses
 * to the inventory. drawRectangle records walls as separate edits, and savedBytes serializes the
 * model so a test can compare bytes before and after a load. Queued main run-loop work is
 * discarded around each test. The threading test pumps that loop itself while a worker thread asks
 * for an export.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "GeneratedInterface/Plan.pb.h"
#include "Library/PlanDocument.h"
#include "Library/PlanInventory.h"
#include "LibraryTestSupport.h"
#include "Model/Bridges/HWallGraphics.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "Model/Persistence/PlanBytes.h"
#include "Model/Plan/LandSurveyor.h"
#include "Model/Vault.h"
#include "Platform/foundation/RunLoop.h"
#include "Platform/services/Journal.h"
#include "Serialization/Codec.h"
#include "support/ModelTestWorld.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using librarytest::isJpeg;
using librarytest::opened;
using librarytest::save;
using librarytest::twoTone;
using platform::SaveOperation;
using testsupport::readFile;

// Counts font resets and returns a settable wall height, so a test can see how many loads reached
// the annotation queue and which height a plan without its own default receives.
class FakeAnnotationQueue : public IAnnotationQueue {
 public:
  void reset_font() override { ++font_resets; }
  float default_wall_height() const override { return height; }
  int font_resets = 0;
  float height = 2.5f;
};

// Notes the threads that scene nodes are made on.
class ThreadNotingFactory : public testsupport::RecordingNodeFactory {
 public:
  // Each node creation records the calling thread before handing off to the recording factory, so
  // the export test can check where nodes were built.
  std::unique_ptr<IWallNode> make_wall_node(Selection& wall) override {
    note();
    return RecordingNodeFactory::make_wall_node(wall);
  }
  std::unique_ptr<IRoomNode> make_room_node(Selection& room) override {
    note();
    return RecordingNodeFactory::make_room_node(room);
  }
  // Returns a copy taken under the lock, because nodes may be noted from another thread while the
  // test reads.
  std::set<std::thread::id> threads() {
    std::lock_guard lock(m_mutex);
    return m_threads;
  }

 private:
  void note() {
    std::lock_guard lock(m_mutex);
    m_threads.insert(std::this_thread::get_id());
  }
  // Guards m_threads, which note() fills and threads() reads from different threads.
  std::mutex m_mutex;
  std::set<std::thread::id> m_threads;
};

// Walls of one recorded edit each, as the wall tool draws them.
void drawRectangle(Vault& vault, glm::vec2 from, glm::vec2 to) {
  // Wall i joins corner i to corner (i + 1) % 4, so the fourth wall runs from (from.x, to.y) back
  // to the first corner and the outline closes into one room.
  const glm::vec2 corners[4] = {from, {to.x, from.y}, to, {from.x, to.y}};
  for (int i = 0; i < 4; ++i) {
    // A begin/commit pair around each wall records four separate edits per rectangle; resolved is
    // an out-parameter the test does not inspect.
    vault.begin_edit(nullptr);
    bool resolved = false;
    vault.land_surveyor().add_walls(corners[i], corners[(i + 1) % 4], resolved);
    vault.commit_edit();
  }
}

std::string savedBytes(const Vault& vault) {
  protocol::Plan message;
  vault.save(message);
  // The partial form serializes even when required fields are unset, so byte comparisons never
  // fail on that check.
  return message.SerializePartialAsString();
}

class PlanInventoryTest : public ::testing::Test {
 protected:
  // Discarding pending main-loop tasks on both sides keeps work posted by one test from running
  // during another.
  void SetUp() override { platform::RunLoop::main().discardAll(); }
  void TearDown() override { platform::RunLoop::main().discardAll(); }

  // Room A of 12 m² and room B of 8 m² inside 0.25 m walls.
  void drawTwoRooms() {
    // Taking the 0.25 m wall thickness off each side leaves 4 x 3 = 12 m² inside the first outline
    // and 4 x 2 = 8 m² inside the second.
    drawRectangle(main, {0, 0}, {4.25f, 3.25f});
    drawRectangle(main, {10, 0}, {14.25f, 2.25f});
    ASSERT_EQ(main.land_surveyor().room_count(), 2u);
    main.land_surveyor().rooms()[0]->set_name("A");
    main.land_surveyor().rooms()[1]->set_name("B");
  }

  // Creates the package on disk, then returns it reopened from its URL, so tests work on the
  // document as read back rather than on the object that was saved.
  std::shared_ptr<PlanDocument> newDocument(const std::string& name) {
    auto url = PlanDocument::packageURL(dir.path(), name);
    EXPECT_TRUE(url);
    auto doc = std::make_shared<PlanDocument>(*url);
    EXPECT_TRUE(save(*doc, SaveOperation::ForCreating)) << doc->lastError();
    return opened(*url);
  }

  testsupport::TempDir dir{"tessary-inventory"};
  testsupport::ModelTestWorld world;
  Object3DCollector catalogue;
  // Built in the order the central object builds them.
  Vault exportPlan;
  Vault main;
  FakeAnnotationQueue annotations;
  // Declared after the Vaults and the catalogue, whose addresses it keeps, so those are built
  // before it and destroyed after it.
  PlanInventory inventory{&main, &exportPlan, &catalogue};
};

TEST_F(PlanInventoryTest, SavingWritesTheRoomsIntoTheMetadataAndThePlanIntoThePackage) {
  drawTwoRooms();
  auto doc = newDocument("Kitchen");
  ASSERT_TRUE(doc);
  doc->setPreview2D(twoTone(1000, 800));
  doc->setPreview3D(twoTone(1000, 800));
  // The inventory fills the document's plan and its metadata's room list; the overwrite save that
  // follows writes them to the package together with the previews.
  ASSERT_TRUE(inventory.savePlan(doc->getPlan(), doc->metadata().get()));
  ASSERT_TRUE(save(*doc, SaveOperation::ForOverwriting)) << doc->lastError();

  const fs::path package = doc->fileURL();
  EXPECT_TRUE(isJpeg(readFile(package / "plan.screenshot2D")));
  EXPECT_TRUE(isJpeg(readFile(package / "plan.screenshot3D")));
  auto reread = opened(package);
  ASSERT_TRUE(reread);
  for (const auto& shot : {reread->screenShot2D(), reread->screenShot3D()}) {
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width, 1000);
    EXPECT_EQ(shot->height, 800);
  }
  auto metadata = reread->metadata();
  EXPECT_EQ(metadata->version(), 2);
  // Thumbnail sizes come from the metadata, not from the 1000 x 800 previews; PlanMetaDataTest
  // gets the same 171 x 125 and 300 x 219 from other source sizes.
  EXPECT_EQ(metadata->thumbnail2D()->width, 171);
  EXPECT_EQ(metadata->thumbnail2D()->height, 125);
  EXPECT_EQ(metadata->thumbnail3D()->width, 300);
  EXPECT_EQ(metadata->thumbnail3D()->height, 219);
  ASSERT_TRUE(metadata->measuredArray());
  const MeasuredArray& rooms = *metadata->measuredArray();
  ASSERT_EQ(rooms.size(), 2u);
  EXPECT_EQ(rooms[0]->roomName(), "A");
  EXPECT_NEAR(rooms[0]->roomSurface(), 12.0, 1e-4);
  EXPECT_EQ(rooms[1]->roomName(), "B");
  EXPECT_NEAR(rooms[1]->roomSurface(), 8.0, 1e-4);

  // The package's plan is the model, under the document's own name.
  const protocol::Plan* plan = reread->getPlan();
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->name(), "Kitchen");
  EXPECT_EQ(plan->version(), 2);
  EXPECT_EQ(plan->hrooms_size(), 2);
  // Eight walls: four for each rectangle drawn by drawTwoRooms.
  EXPECT_EQ(plan->hwalls_size(), 8);

  // Loaded back, the model saves the same.
  const std::string bytes = savedBytes(main);
  main.clear_model();
  ASSERT_TRUE(inventory.loadPlan(plan));
  EXPECT_EQ(savedBytes(main), bytes);
}

// A save of a large plan can't wait for the whole model to be encoded: the
// model's part comes as the bytes its undo steps keep. They make the very
// package a message would, the document's own id, name, description and
// anything this version doesn't know included.
TEST_F(PlanInventoryTest, TheModelSavedAsBytesWritesThePackageTheMessageWould) {
  drawTwoRooms();
  const Object3DMetaData chair = testsupport::make_record(101, "Chair", "50 x 90 x 50");
  const Object3DMetaData door = testsupport::make_record(501, "Door", "90 x 210 x 10", true);
  ASSERT_TRUE(main.add_furnishing(&chair, {1.5f, 1.5f, 0}, 30));
  ASSERT_TRUE(main.add_opening(&door, {2, 0}, main.nearest_wall({2, 0}, false), {1, 1, 1}));
  auto doc = newDocument("Kitchen");
  ASSERT_TRUE(doc);
  protocol::Plan* header = doc->getPlan();
  header->set_id(7);
  header->set_description("mine");
  header->mutable_unknown_fields()->AddVarint(99, 5);

  // Two passes: the second runs after the extra rectangle drawn at the end of the first, so the
  // bytes path is checked again after further edits.
  for (int step = 0; step < 2; ++step) {
    SCOPED_TRACE(step);
    // A copy of the document's header filled through the message path gives the expected bytes for
    // the PlanBytes path that follows.
    protocol::Plan message = *doc->plan();
    PlanMetaData rooms;
    ASSERT_TRUE(inventory.savePlan(&message, &rooms));
    vault::PlanBytes contents;
    ASSERT_TRUE(inventory.savePlan(contents, doc->metadata().get()));
    ASSERT_TRUE(doc->setPlanContents(contents));
    // Equal bytes show that the header's id, description and unknown field 99 reach the package
    // through the bytes path as well.
    EXPECT_EQ(doc->planBytes()->str(), message.SerializeAsString());
    ASSERT_TRUE(doc->metadata()->measuredArray() && rooms.measuredArray());
    EXPECT_EQ(doc->metadata()->measuredArray()->size(), rooms.measuredArray()->size());
    ASSERT_TRUE(save(*doc, SaveOperation::ForOverwriting)) << doc->lastError();
    EXPECT_EQ(readFile(doc->fileURL() / "plan.data"), message.SerializeAsString());
    // Read back when asked for, as saved.
    ASSERT_TRUE(doc->plan());
    EXPECT_EQ(doc->plan()->id(), 7);
    EXPECT_EQ(doc->plan()->hfurnishings_size(), 1);
    EXPECT_EQ(doc->plan()->hopenings_size(), 1);
    // An edit, and again.
    drawRectangle(main, {20, 0}, {23, 3});
  }
  vault::PlanBytes unused;
  // The bytes path refuses null metadata, as the message path does.
  EXPECT_FALSE(inventory.savePlan(unused, nullptr));
}

TEST_F(PlanInventoryTest, APlanWithoutRoomsLeavesAnEmptyRoomList) {
  PlanMetaData metadata;
  // The stale "Old" entry must be replaced by an empty list, not kept and not left absent.
  metadata.setMeasuredArray(MeasuredArray{std::make_shared<MeasuredPair>("Old", 3.0)});
  protocol::Plan plan;
  drawRectangle(main, {0, 0}, {4, 4});
  // Removing the room keeps the four walls, so the model has walls but no rooms.
  ASSERT_TRUE(main.remove_room(main.land_surveyor().rooms().front().get()));

  ASSERT_TRUE(inventory.savePlan(&plan, &metadata));
  ASSERT_TRUE(metadata.measuredArray());
  EXPECT_TRUE(metadata.measuredArray()->empty());
  EXPECT_EQ(plan.hrooms_size(), 0);

  // Either null argument makes savePlan fail.
  EXPECT_FALSE(inventory.savePlan(nullptr, &metadata));
  EXPECT_FALSE(inventory.savePlan(&plan, nullptr));
}

TEST_F(PlanInventoryTest, LoadingTakesTheStoredDefaultWallHeightOrTheLoadersDefault) {
  inventory.setAnnotationQueue(&annotations);
  protocol::Plan tall;
  tall.set_default_hwall_height(2.8f);
  ASSERT_TRUE(inventory.loadPlan(&tall));
  EXPECT_FLOAT_EQ(static_cast<float>(inventory.defaultWallHeight()), 2.8f);
  // Each load resets the annotation font once: one reset here, two after the second load.
  EXPECT_EQ(annotations.font_resets, 1);

  protocol::Plan plain;
  ASSERT_TRUE(inventory.loadPlan(&plain));
  // A plan without a stored height takes the annotation queue's default,
  // FakeAnnotationQueue::height, 2.5.
  EXPECT_DOUBLE_EQ(inventory.defaultWallHeight(), 2.5);
  EXPECT_EQ(annotations.font_resets, 2);
}

// A document without "plan.data" gives no plan: nothing is loaded and the
// model that is open stays as it is.
TEST_F(PlanInventoryTest, ADocumentWithoutAPlanIsNotLoaded) {
  inventory.setAnnotationQueue(&annotations);
  drawTwoRooms();
  auto doc = newDocument("NoPlan");
  ASSERT_TRUE(doc);
  // With plan.data deleted, the reopened package has metadata but no plan.
  fs::remove(doc->fileURL() / "plan.data");
  auto broken = opened(doc->fileURL());
  ASSERT_TRUE(broken);
  const std::string bytes = savedBytes(main);
  // A non-default height lets the test show that the failed load leaves it untouched.
  inventory.setDefaultWallHeight(3.0);

  // Stderr is captured and dropped so the expected error from reading the missing plan stays out
  // of the test output.
  testing::internal::CaptureStderr();
  const protocol::Plan* plan = broken->getPlan();
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(inventory.loadPlan(plan));
  EXPECT_EQ(savedBytes(main), bytes);
  EXPECT_DOUBLE_EQ(inventory.defaultWallHeight(), 3.0);
  EXPECT_EQ(annotations.font_resets, 0);
  const auto lines = platform::services::Journal::shared().logLines();
  ASSERT_FALSE(lines.empty());
  // The failure is logged to the shared Journal; its last line names the cause.
  EXPECT_NE(lines.back().find("no plan in the document"), std::string::npos) << lines.back();
}

TEST_F(PlanInventoryTest, ExportedObjectsGoUnderTheExportRootAndLaterOnesUnderTheMainRoot) {
  drawRectangle(main, {0, 0}, {4, 4});
  protocol::Plan plan;
  main.save(plan);
  const std::size_t mainChildren = world.main_root.children.size();
  // Saving the model does not add nodes: the main root still holds the four walls and the room
  // drawn above.
  ASSERT_EQ(mainChildren, 5u);  // four walls and the room
  inventory.setAnnotationQueue(&annotations);
  annotations.height = 3.2f;

  // Afterwards the export Vault holds the plan, exporting_flag is back to 0, and all five nodes
  // sit under the export root.
  ASSERT_TRUE(inventory.loadPlanToExport(&plan));
  EXPECT_EQ(exporting_flag, 0);
  EXPECT_EQ(exportPlan.land_surveyor().walls().size(), 4u);
  EXPECT_EQ(exportPlan.land_surveyor().room_count(), 1u);
  EXPECT_EQ(world.export_root.children.size(), 5u);
  EXPECT_EQ(world.main_root.children.size(), mainChildren);
  for (const auto& wall : exportPlan.land_surveyor().walls())
    EXPECT_EQ(dynamic_cast<testsupport::RecordingNode*>(wall->graphics()->node())->parent,
              &world.export_root);

  // Editing afterwards: the main scene again.
  drawRectangle(main, {10, 0}, {14, 4});
  // A rectangle drawn after the export adds its five nodes to the main root, and the export root
  // keeps only the exported ones.
  EXPECT_EQ(world.main_root.children.size(), mainChildren + 5);
  EXPECT_EQ(world.export_root.children.size(), 5u);

  inventory.closePlanToExport();
  // A second close has nothing left to clear and must leave the same empty state.
  inventory.closePlanToExport();
  EXPECT_TRUE(exportPlan.land_surveyor().walls().empty());
  EXPECT_TRUE(exportPlan.land_surveyor().points().empty());
  EXPECT_EQ(exportPlan.land_surveyor().room_count(), 0u);
  EXPECT_TRUE(world.export_root.children.empty());
  EXPECT_EQ(world.main_root.children.size(), mainChildren + 5);
  // A null plan is refused.
  EXPECT_FALSE(inventory.loadPlanToExport(nullptr));
}

// The mail share exports from a background queue: the load itself runs on
// the main thread, where no edit of the main plan can run beside it.
TEST_F(PlanInventoryTest, AnExportAskedFromAnotherThreadLoadsOnTheMainThread) {
  ThreadNotingFactory factory;
  // Nodes made during this test are recorded with the thread that made them; the world's factory
  // is put back once the worker is joined.
  PlanNodeFactorySlot::set(&factory);
  drawRectangle(main, {0, 0}, {4, 4});
  protocol::Plan plan;
  main.save(plan);

  std::atomic<bool> done{false};
  bool loaded = false;
  std::thread exporter([&] {
    loaded = inventory.loadPlanToExport(&plan);
    inventory.closePlanToExport();
    done = true;
    // Waking the main loop lets waitForWork return at once, so the loop below sees done without
    // waiting out its 100 ms timeout.
    platform::RunLoop::main().wakeUp();
  });
  // The worker's call returns its result only once the load has run on the main thread, so this
  // thread keeps pumping the main loop until the worker finishes.
  while (!done) {
    platform::RunLoop::main().waitForWork(std::chrono::milliseconds(100));
    platform::RunLoop::main().runUntilIdle();
  }
  exporter.join();
  PlanNodeFactorySlot::set(&world.factory);

  EXPECT_TRUE(loaded);
  // Only the test's own thread made nodes, though the export was asked for from the worker.
  EXPECT_EQ(factory.threads(), std::set<std::thread::id>{std::this_thread::get_id()});
  EXPECT_TRUE(exportPlan.land_surveyor().walls().empty());
  EXPECT_TRUE(world.export_root.children.empty());
  EXPECT_EQ(exporting_flag, 0);
}

}  // namespace
