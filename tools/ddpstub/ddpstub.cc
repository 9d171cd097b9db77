// ddpstub: a stand-in for the outside distribution program, for tests and
// demonstrations only. It does the few things the suite relies on that program
// for: it keeps the node list "DDPNode.okv" and the application list
// "DDPAppl.okv" in its folder, keeps node copies and edit copies of a node's
// "WillCall.zdb", and asks for a TQRead run with the TQFSUPDATE signal.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "schema/catalogue.h"
#include "schema/database_folder.h"
#include "schema/records.h"
#include "schema/willcall.h"

namespace {

namespace fs = std::filesystem;
using trk::schema::Catalogue;
using trk::schema::FileIndex;

// Printed to standard error with exit status 2 by Usage whenever a command line is malformed, and
// to standard output with status 0 for --help as the first word.
constexpr char kUsage[] =
    "usage:\n"
    "  ddpstub init FOLDER NODE=ADDRESS... [--app NAME]...\n"
    "      creates DDPNode.okv and DDPAppl.okv in FOLDER, replacing existing ones\n"
    "      (node names of at most 8 characters, addresses 1 to 255; application \"TRK\" by default)\n"
    "  ddpstub copy FOLDER NODE APPLICATION MASTER [--edit] [--drop ACCESS]...\n"
    "      copies the will-call file MASTER to FOLDER/NODE/APPLICATION/WillCall.zdb,\n"
    "      with --edit to the edit copy FOLDER/NODE/EDT/APPLICATION/WillCall.zdb,\n"
    "      then removes the will-calls of each ACCESS number from the copy\n"
    "  ddpstub signal [TRIGGER]\n"
    "      sends TQFSUPDATE with TRIGGER on the session bus: 0 (the default) the distribution\n"
    "      program, 1 the operator, 2 start-up, any other 32-bit number an unknown source\n";

// Exit statuses: 2 for a malformed command line, 1 for a failure while carrying out a valid one, 0
// for success.
constexpr int kUsageError = 2;
constexpr int kFailure = 1;

int Usage() {
  std::fputs(kUsage, stderr);
  return kUsageError;
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "ddpstub: %s\n", text.c_str());
  return kFailure;
}

// Reports an engine result as its numeric code followed by the engine's message text, or by
// nothing when OKVResultMessage gives no text; the caller receives the failure status.
int EngineFail(const std::string& what, uint8_t code) {
  const char* message = OKVResultMessage(code);
  return Fail(what + ": " + std::to_string(code) + " " + (message ? message : ""));
}

// Accepts a single path component: not empty, not "." or "..", and free of '/', so a node or
// application name can neither climb out of the folder it is joined to nor nest inside it.
bool IsPlainFolderName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// Reads at most three decimal digits, so the value never exceeds 999 and cannot overflow; signs,
// spaces and empty text are refused. For example "007" gives 7, while "0" with a minimum of 1 is
// refused.
std::optional<unsigned> NumberIn(std::string_view text, unsigned minimum, unsigned maximum) {
  if (text.empty() || text.size() > 3) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < minimum || value > maximum) return std::nullopt;
  return value;
}

// A whole signed 32-bit number, as the signal carries it.
std::optional<int32_t> TriggerIn(std::string_view text) {
  // from_chars refuses a leading '+' or spaces and reports an error for a number outside the
  // 32-bit range, so "2147483648" is refused while "-1" passes; the end check refuses trailing
  // text such as "1x".
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Every word is parsed before the folder is touched, so a usage error leaves existing lists as
// they were; args[0] is the folder, and each later word is NODE=ADDRESS or --app followed by a
// name.
int Init(const std::vector<std::string>& args) {
  if (args.empty()) return Usage();
  const std::string folder = trk::schema::DatabaseFolder(args[0]);
  std::vector<trk::schema::NodeRecord> nodes;
  std::vector<trk::schema::ApplicationRecord> applications;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--app") {
      // --app as the last word, or followed by a name that isn't a plain folder name, is a usage
      // error.
      if (++i == args.size() || !IsPlainFolderName(args[i]) || args[i].size() > 255) return Usage();
      trk::schema::ApplicationRecord application{};
      trk::schema::SetText(application.applicationName, args[i]);
      applications.push_back(application);
      continue;
    }
    const size_t equals = args[i].find('=');
    if (equals == std::string::npos) return Usage();
    const std::string name = args[i].substr(0, equals);
    const std::optional<unsigned> address = NumberIn(std::string_view(args[i]).substr(equals + 1), 1, 255);
    // A node word needs an '=': "NORTH=12" gives node NORTH at address 12, while "NORTH=0",
    // "NORTH=256" or a name of nine characters is refused.
    if (!IsPlainFolderName(name) || name.size() > 8 || !address) return Usage();
    trk::schema::NodeRecord node{};
    trk::schema::SetText(node.nodeName, name);
    node.nodeAddress = static_cast<uint8_t>(*address);
    nodes.push_back(node);
  }
  // At least one node is required; without any --app the single application "TRK" is written.
  if (nodes.empty()) return Usage();
  if (applications.empty()) {
    applications.emplace_back();
    trk::schema::SetText(applications.back().applicationName, "TRK");
  }

  std::error_code error;
  fs::create_directories(folder, error);
  Catalogue catalogue(folder);
  // Both lists are deleted before any record is added, so each run writes them from scratch
  // instead of adding to earlier contents.
  for (const FileIndex file : {FileIndex::DDPNode, FileIndex::DDPAppl}) {
    if (const uint8_t result = catalogue.DeleteCatalogueFile(file); result != OKV_SUCCESS) {
      return EngineFail(std::string("cannot replace ") + trk::schema::FileNameOf(file), result);
    }
  }
  for (const auto& node : nodes) {
    // Records are added in command-line order; the first engine failure stops the run, leaving the
    // files holding only the records added so far.
    if (const uint8_t result = catalogue.AddCatalogueRecord(FileIndex::DDPNode, &node); result != OKV_SUCCESS) {
      return EngineFail("cannot add node " + std::string(trk::schema::TextOf(node.nodeName)), result);
    }
  }
  for (const auto& application : applications) {
    if (const uint8_t result = catalogue.AddCatalogueRecord(FileIndex::DDPAppl, &application);
        result != OKV_SUCCESS) {
      return EngineFail("cannot add application " + std::string(trk::schema::TextOf(application.applicationName)),
                        result);
    }
  }
  return 0;
}

// Removes every will-call of the access number from the open copy.
int DropAccessNumber(uint16_t handle, const std::string& access) {
  // The key buffer holds at most 12 characters plus the terminator, so an empty access number, or
  // one of 13 or more characters, is refused before any lookup.
  char key[13] = {};
  if (access.empty() || access.size() >= sizeof key) return Fail("not an access number: " + access);
  trk::schema::SetText(key, access);
  trk::schema::WillCallRecord record{};
  uint8_t result;
  // Each pass looks the access number up again on key 1 and deletes the record found, so the loop
  // ends only when no will-call of that number is left; finding none at all still counts as
  // success.
  while ((result = OKVReadRecEQ(handle, 1, key, &record)) == OKV_SUCCESS) {
    if (const uint8_t deleted = OKVDeleteRec(handle); deleted != OKV_SUCCESS) {
      return EngineFail("cannot remove a will-call of " + access, deleted);
    }
  }
  return result == OKV_RECORD_NOT_FOUND ? 0 : EngineFail("cannot read the copy", result);
}

// The arguments are FOLDER, NODE, APPLICATION and MASTER, then options in any order; --drop
// without a following word is a usage error.
int Copy(const std::vector<std::string>& args) {
  if (args.size() < 4) return Usage();
  const std::string& node = args[1];
  const std::string& application = args[2];
  const std::string& master = args[3];
  if (!IsPlainFolderName(node) || !IsPlainFolderName(application)) return Usage();
  bool edit = false;
  std::vector<std::string> drops;
  for (size_t i = 4; i < args.size(); ++i) {
    if (args[i] == "--edit") {
      edit = true;
    } else if (args[i] == "--drop" && i + 1 < args.size()) {
      drops.push_back(args[++i]);
    } else {
      return Usage();
    }
  }

  // For node N1 and application TRK this is the folder DatabaseFolder returns followed by N1/TRK/,
  // or by N1/EDT/TRK/ with --edit.
  const std::string folder =
      trk::schema::DatabaseFolder(args[0]) + node + (edit ? "/EDT/" : "/") + application + "/";
  std::error_code error;
  fs::create_directories(folder, error);
  const std::string copy = folder + trk::schema::FileNameOf(FileIndex::WillCall);
  // overwrite_existing replaces an earlier copy; the master is only read by the file copy and is
  // never opened through the engine.
  if (!fs::copy_file(master, copy, fs::copy_options::overwrite_existing, error)) {
    return Fail("cannot copy " + master + " to " + copy + ": " + error.message());
  }
  // The engine is opened only when something must be removed; otherwise the copy is byte for byte
  // the master.
  if (drops.empty()) return 0;
  Catalogue catalogue(folder);
  if (const uint8_t result = catalogue.OpenCatalogueFile(FileIndex::WillCall); result != OKV_SUCCESS) {
    return EngineFail("cannot open " + copy, result);
  }
  // Access numbers are removed in the order given; the first failure stops and returns its status,
  // and earlier removals stay in place.
  for (const std::string& access : drops) {
    if (const int result = DropAccessNumber(catalogue.Handle(FileIndex::WillCall), access); result != 0) {
      return result;
    }
  }
  return 0;
}

// The arguments are validated before any Qt object is created; with no argument, trigger 0 is
// sent.
int Signal(int argc, char** argv, const std::vector<std::string>& args) {
  if (args.size() > 1) return Usage();
  const std::optional<int32_t> trigger = args.empty() ? 0 : TriggerIn(args[0]);
  if (!trigger) return Usage();
  // QCoreApplication is built from the process's own argc and argv before the session bus is used.
  QCoreApplication application(argc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return Fail("no session bus: " + bus.lastError().message().toStdString());
  QDBusMessage signal =
      QDBusMessage::createSignal(QStringLiteral("/"), QStringLiteral("com.corvane.TRK"), QStringLiteral("TQFSUPDATE"));
  // The trigger travels as the signal's single signed 32-bit argument.
  signal << static_cast<qint32>(*trigger);
  if (!bus.send(signal)) return Fail("cannot send TQFSUPDATE: " + bus.lastError().message().toStdString());
  // A round trip to the bus: once it answers, the signal before it has left.
  bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // argv[1] is the command and the remaining words are passed on; --help and --version are
  // recognised only as the first word.
  if (argc < 2) return Usage();
  if (std::string_view(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (std::string_view(argv[1]) == "--version") {
    std::printf("ddpstub %s\n", TRK_VERSION);
    return 0;
  }
  const std::string command = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "init") return Init(args);
  if (command == "copy") return Copy(args);
  if (command == "signal") return Signal(argc, argv, args);
  return Usage();
}
