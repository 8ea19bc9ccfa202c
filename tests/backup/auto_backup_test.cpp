#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "backup/backup.h"
#include "db/db.h"
#include "election/election.h"
#include "platform/platform.h"
#include "store/store.h"

namespace pelmora::backup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class AutoBackupTest : public ::testing::Test {
 protected:
  AutoBackupTest() {
    std::string pattern = (fs::temp_directory_path() / "pelmora-backup-test-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    auto opened = db::Open((root_ / "pelmora.db").string());
    EXPECT_TRUE(opened.ok()) << opened.status().message();
    store_ = std::make_shared<store::Store>(opened.value());
    folder_ = root_ / "respaldos";
    backups_ = Make(folder_);
  }
  ~AutoBackupTest() override {
    backups_.reset();
    fs::remove_all(root_);
  }

  std::unique_ptr<AutoBackup> Make(const fs::path& folder) {
    Options options;
    options.folder = folder;
    options.copy = [this](const std::string& path) {
      return copy_fails_ ? Status::Error("disco lleno") : store_->Backup(path);
    };
    options.voting_open_in = store::Store::VotingOpenIn;
    options.ballots_in = store::Store::BallotsIn;
    options.clock = [this] { return now_.load(); };
    options.copy_size = [] { return std::optional<uint64_t>(kCopySize); };
    options.disk_space = [this](const fs::path&) { return std::optional<fs::space_info>(disk_); };
    return std::make_unique<AutoBackup>(std::move(options));
  }

  // An election with one position and a roll of `students`, voting open.
  void OpenElection(int students) {
    ASSERT_TRUE(
        store_->SetBasics("Consejo", {{"p", "Personero", "all", {{"c", "Ana", "", "", ""}}}}).ok());
    std::vector<election::Student> roll;
    for (int i = 0; i < students; ++i) roll.push_back({"", "10", "A", "E" + std::to_string(i)});
    ASSERT_TRUE(store_->ImportRoll(roll).ok());
    ASSERT_TRUE(store_->SetOpen(true).ok());
  }
  void Vote(int student) {
    ASSERT_TRUE(store_
                    ->MarkAndVote(election::StudentID("10", "A", "E" + std::to_string(student)),
                                  {{"p", "c"}})
                    .ok());
    backups_->BallotCast();
  }

  std::vector<std::string> Copies() const {
    std::vector<std::string> names;
    if (!fs::exists(folder_)) return names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Opens a copy as the program opens its file and counts ballots and marks.
  static std::pair<int64_t, int64_t> BallotsAndMarks(const fs::path& copy) {
    auto opened = db::Open(copy.string());
    EXPECT_TRUE(opened.ok()) << copy << ": " << opened.status().message();
    if (!opened.ok()) return {-1, -1};
    db::Conn conn = opened.value()->Lock();
    auto count = [&](const char* sql) {
      db::Statement statement = conn.Prepare(sql);
      return statement.Next() == db::Statement::Step::kRow ? statement.Int(0) : -1;
    };
    return {count("SELECT COUNT(*) FROM votes"),
            count("SELECT COUNT(*) FROM students WHERE has_voted=1")};
  }

  fs::path root_;
  fs::path folder_;
  std::shared_ptr<store::Store> store_;
  // Read by voting threads, moved by the test.
  std::atomic<Clock::time_point> now_{Clock::from_time_t(1'790'000'000)};
  void Advance(Clock::duration by) { now_.store(now_.load() + by); }
  std::unique_ptr<AutoBackup> backups_;
  std::atomic<bool> copy_fails_{false};
  static constexpr uint64_t kCopySize = 3ULL << 20;
  static constexpr uint64_t kGB = 1ULL << 30;
  // Changed by the test only while no worker runs.
  fs::space_info disk_{kGB, kGB, kGB};
};

TEST(SpareRoomTest, IsFiftyMegabytesOrFivePercentOfASmallerDisk) {
  constexpr uint64_t kMB = 1ULL << 20;
  EXPECT_EQ(SpareRoom(500 * 1024 * kMB), 50 * kMB);
  EXPECT_EQ(SpareRoom(1000 * kMB), 50 * kMB);
  EXPECT_EQ(SpareRoom(200 * kMB), 10 * kMB);
  EXPECT_EQ(SpareRoom(0), 0u);
}

TEST_F(AutoBackupTest, ACopyThatWouldEatTheSpareRoomIsSkippedAndSaysSo) {
  OpenElection(3);
  Vote(0);
  // 200 MB disk: the spare room is 10 MB; one byte short of copy and room.
  const uint64_t capacity = 200ULL << 20;
  disk_ = fs::space_info{capacity, capacity, kCopySize + (10ULL << 20) - 1};
  Advance(5min);
  backups_->RunDue();
  State state = backups_->Current();
  EXPECT_FALSE(state.Last.has_value());
  EXPECT_FALSE(state.Error.has_value());
  ASSERT_TRUE(state.Skipped.has_value());
  EXPECT_EQ(*state.Skipped,
            "no cabe en el disco: quedan 12 MB libres y se necesitan 13 MB (la copia y un margen "
            "para seguir votando)");
  EXPECT_TRUE(Copies().empty());

  // Room was freed: the copy is made a period later, without another ballot.
  disk_ = fs::space_info{capacity, capacity, kCopySize + (10ULL << 20)};
  Advance(5min);
  backups_->RunDue();
  state = backups_->Current();
  EXPECT_FALSE(state.Skipped.has_value());
  ASSERT_TRUE(state.Last.has_value());
  EXPECT_EQ(Copies(), std::vector<std::string>{state.Last->Name});
}

TEST_F(AutoBackupTest, ACopyFallsDueFiveMinutesAfterABallotAndAtEveryClose) {
  OpenElection(3);
  Advance(1h);
  backups_->RunDue();
  EXPECT_TRUE(Copies().empty()) << "no ballot, no copy";

  Vote(0);
  Advance(4min + 59s);
  backups_->RunDue();
  EXPECT_TRUE(Copies().empty());
  Vote(1);  // within the same period
  Advance(1s);
  backups_->RunDue();
  ASSERT_EQ(Copies().size(), 1u);
  Advance(10min);
  backups_->RunDue();
  EXPECT_EQ(Copies().size(), 1u) << "no ballot since the copy";

  Advance(1s);
  ASSERT_TRUE(store_->SetOpen(false).ok());
  backups_->VotingClosed();
  backups_->RunDue();
  ASSERT_EQ(Copies().size(), 1u) << "the copy made at the close replaces the one before";

  State state = backups_->Current();
  ASSERT_TRUE(state.Last.has_value());
  EXPECT_FALSE(state.Error.has_value());
  EXPECT_EQ(state.Folder, folder_.string());
  std::string time = platform::LocalTimeText(Clock::to_time_t(now_.load()));
  EXPECT_EQ(state.Last->Time, time);
  EXPECT_EQ(state.Last->Name, "pelmora-" + time.substr(0, 10) + "-" + time.substr(11, 2) +
                                  time.substr(14, 2) + time.substr(17, 2) + ".db");
  EXPECT_EQ(Copies().back(), state.Last->Name);
  EXPECT_EQ(state.Last->Size, static_cast<int64_t>(fs::file_size(folder_ / state.Last->Name)));
  EXPECT_EQ(BallotsAndMarks(folder_ / state.Last->Name), (std::pair<int64_t, int64_t>(2, 2)));
}

TEST_F(AutoBackupTest, TwoCopiesInOneSecondGetTwoNames) {
  OpenElection(1);
  ASSERT_TRUE(store_->SetOpen(false).ok());
  backups_->VotingClosed();
  backups_->RunDue();
  backups_->VotingClosed();
  backups_->RunDue();
  std::vector<std::string> copies = Copies();
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].substr(0, 25), copies[1].substr(0, 25));
}

// Two copies side by side that differ by part of an opening would tell who
// cast which ballot: the students marked between them cast the ballots that
// appeared between them. The closing copy of one opening beside a copy made
// minutes into the next is such a pair.
TEST_F(AutoBackupTest, NoTwoCopiesLeftDifferByPartOfAnOpening) {
  OpenElection(9);
  // Left by an earlier run of the program while voting was open: the folder
  // is read, not remembered.
  fs::create_directories(folder_);
  ASSERT_TRUE(store_->Backup((folder_ / "pelmora-2020-01-01-080000.db").string()).ok());
  int student = 0;
  for (int opening = 0; opening < 3; ++opening) {
    if (opening > 0) {
      ASSERT_TRUE(store_->SetOpen(true).ok());
    }
    for (int copy = 0; copy < 2; ++copy) {
      Vote(student++);
      Advance(5min);
      backups_->RunDue();
      std::vector<std::string> copies = Copies();
      // The copy of this opening alone: the last close's copy is part of it.
      ASSERT_EQ(copies.size(), 1u) << "opening " << opening << ::testing::PrintToString(copies);
      EXPECT_EQ(copies.back(), backups_->Current().Last->Name);
      EXPECT_EQ(BallotsAndMarks(folder_ / copies.back()).first, student);
    }
    // A copy that fails replaces nothing.
    copy_fails_ = true;
    Vote(student++);
    Advance(5min);
    backups_->RunDue();
    EXPECT_TRUE(backups_->Current().Error.has_value());
    EXPECT_EQ(Copies().size(), 1u);
    copy_fails_ = false;

    Advance(1s);
    ASSERT_TRUE(store_->SetOpen(false).ok());
    backups_->VotingClosed();
    backups_->RunDue();
    EXPECT_EQ(Copies(), std::vector<std::string>{backups_->Current().Last->Name});
    EXPECT_EQ(BallotsAndMarks(folder_ / Copies()[0]).first, student);
  }
  // An opening without a ballot, and its close, change no election's
  // ballots: its copy stands beside the one before, which holds the same.
  ASSERT_TRUE(store_->SetOpen(true).ok());
  ASSERT_TRUE(store_->SetOpen(false).ok());
  Advance(1s);
  backups_->VotingClosed();
  backups_->RunDue();
  std::vector<std::string> copies = Copies();
  EXPECT_EQ(std::count_if(copies.begin(), copies.end(),
                          [](const std::string& name) { return name.ends_with(".db"); }),
            2)
      << ::testing::PrintToString(copies);
}

// One election's closing copy holds another's ballots as they stood: once
// that other election takes ballots again, the older copy goes too.
TEST_F(AutoBackupTest, ACopyOfAnotherElectionGoesOnceItsBallotsArePartOfAnOpening) {
  OpenElection(4);
  Vote(0);
  ASSERT_TRUE(store_->SetOpen(false).ok());
  backups_->VotingClosed();
  backups_->RunDue();  // the first election's closing copy, with its one ballot
  const std::string first_close = backups_->Current().Last->Name;

  ASSERT_TRUE(store_->CreateElection().ok());
  ASSERT_TRUE(
      store_->SetBasics("Otra", {{"q", "Contralor", "all", {{"k", "Eva", "", "", ""}}}}).ok());
  std::vector<election::Student> roll = {{"", "10", "A", "Z"}};
  ASSERT_TRUE(store_->ImportRoll(roll).ok());
  ASSERT_TRUE(store_->SetOpen(true).ok());
  ASSERT_TRUE(store_->MarkAndVote(election::StudentID("10", "A", "Z"), {{"q", "k"}}).ok());
  backups_->BallotCast();
  Advance(5min);
  backups_->RunDue();
  // The other election's ballot is all of its ballots: the pair tells nothing.
  EXPECT_EQ(Copies().size(), 2u);
  EXPECT_NE(std::find(Copies().begin(), Copies().end(), first_close), Copies().end());

  Advance(1s);
  ASSERT_TRUE(store_->SetOpen(false).ok());
  ASSERT_TRUE(store_->SelectElection(1).ok());
  ASSERT_TRUE(store_->SetOpen(true).ok());
  Vote(1);
  Advance(5min);
  backups_->RunDue();
  EXPECT_EQ(Copies(), std::vector<std::string>{backups_->Current().Last->Name});
}

// The window closed right after "Cerrar votación", before the copy was made:
// the next start makes it, and clears what the cut copy left.
TEST_F(AutoBackupTest, ACloseWhoseCopyWasNotMadeIsCopiedAtTheNextStart) {
  OpenElection(2);
  Vote(0);
  ASSERT_TRUE(store_->SetOpen(false).ok());
  backups_->VotingClosed();
  EXPECT_TRUE(fs::exists(folder_ / kCloseCopyDue));
  std::ofstream(folder_ / "pelmora-2020-01-01-080000.db.parcial") << "cortada";
  backups_.reset();  // the program ended here

  backups_ = Make(folder_);
  EXPECT_FALSE(fs::exists(folder_ / "pelmora-2020-01-01-080000.db.parcial"));
  // As the program's start does, finding no rehearsal in the file.
  backups_->DeleteRehearsalCopies();
  backups_->RunDue();
  ASSERT_TRUE(backups_->Current().Last.has_value());
  EXPECT_EQ(BallotsAndMarks(folder_ / backups_->Current().Last->Name).first, 1);
  EXPECT_EQ(Copies(), std::vector<std::string>{backups_->Current().Last->Name});
  backups_ = Make(folder_);
  backups_->RunDue();
  EXPECT_EQ(Copies().size(), 1u) << "made once";
}

TEST_F(AutoBackupTest, AFailureIsRememberedUntilACopySucceedsAndVotingGoesOn) {
  OpenElection(3);
  std::ofstream(root_ / "not-a-folder") << "x";
  backups_ = Make(root_ / "not-a-folder");
  Vote(0);
  Advance(5min);
  backups_->RunDue();
  State state = backups_->Current();
  EXPECT_FALSE(state.Last.has_value());
  ASSERT_TRUE(state.Error.has_value());
  EXPECT_EQ(state.Error->rfind("no se pudo hacer el respaldo automático: ", 0), 0u) << *state.Error;
  Vote(1);  // voting is untouched

  // The failed copy is tried again a period later, even without new ballots.
  fs::remove(root_ / "not-a-folder");
  Advance(4min);
  backups_->RunDue();
  EXPECT_TRUE(backups_->Current().Error.has_value());
  Advance(1min);
  backups_->RunDue();
  state = backups_->Current();
  EXPECT_FALSE(state.Error.has_value());
  ASSERT_TRUE(state.Last.has_value());
  EXPECT_EQ(BallotsAndMarks(root_ / "not-a-folder" / state.Last->Name).first, 2);
}

TEST_F(AutoBackupTest, CopiesMadeDuringAVoteStormEachHoldAsManyBallotsAsMarks) {
  constexpr int kStations = 4;
  constexpr int kPerStation = 60;
  OpenElection(kStations * kPerStation);
  std::atomic<bool> voting{true};
  // Each station pauses every kStretch ballots until that many copies were
  // checked, so copies are made while the other stations still vote however
  // fast or slow the machine is.
  constexpr int kStretch = 20;
  std::atomic<int> checked{0};
  std::vector<std::thread> stations;
  for (int s = 0; s < kStations; ++s) {
    stations.emplace_back([&, s] {
      for (int i = 0; i < kPerStation; ++i) {
        Vote(s * kPerStation + i);
        const int copies_before_going_on = (i + 1) / kStretch;
        if ((i + 1) % kStretch != 0 || i + 1 == kPerStation) continue;
        for (int wait = 0; wait < 2000 && checked < copies_before_going_on; ++wait) {
          std::this_thread::sleep_for(5ms);
        }
      }
    });
  }
  // The test's clock moves a whole period before each look, so every look
  // after new ballots makes a copy; each is checked before the next one
  // replaces it.
  std::thread copier([&] {
    std::string last;
    for (int round = 0; round < 5000 && voting; ++round) {
      Advance(5min);
      backups_->RunDue();
      std::optional<Copy> copy = backups_->Current().Last;
      if (copy && copy->Name != last) {
        last = copy->Name;
        auto [ballots, marks] = BallotsAndMarks(folder_ / last);
        EXPECT_EQ(ballots, marks) << last;
        ++checked;
      }
      std::this_thread::sleep_for(2ms);
    }
  });
  for (std::thread& station : stations) station.join();
  voting = false;
  copier.join();
  ASSERT_TRUE(store_->SetOpen(false).ok());
  backups_->VotingClosed();
  backups_->RunDue();

  EXPECT_GE(checked.load(), kPerStation / kStretch - 1);
  ASSERT_EQ(Copies(), std::vector<std::string>{backups_->Current().Last->Name});
  EXPECT_EQ(BallotsAndMarks(folder_ / backups_->Current().Last->Name).first,
            kStations * kPerStation);
}

}  // namespace
}  // namespace pelmora::backup
