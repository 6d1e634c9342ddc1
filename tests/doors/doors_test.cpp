// Every `#include "room/file.h"` in src/ goes through a door the README's
// layering table opens: the code block under "The source", one room a line
// with the rooms it uses, and the paragraph after it naming the headers of
// `pc/`'s front-end door. The table is read from the README itself, so the
// rule the reader is told and the rule the build checks are one text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kFrontEndDoor = "pc/'s front-end door";

struct Doors {
  std::map<std::string, std::vector<std::string>> uses;  // room → its line's list, as written
  std::set<std::string> front_end_door;                  // the headers of pc/'s front-end door
};

std::string trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// The table and the door's paragraph from the README's text; nullopt if the
// README no longer has them where a reader finds them.
std::optional<Doors> readDoors(const std::string& readme) {
  const std::size_t section = readme.find("\n## The source\n");
  if (section == std::string::npos) return std::nullopt;
  const std::size_t block = readme.find("\n```\n", section);
  if (block == std::string::npos) return std::nullopt;
  const std::size_t block_end = readme.find("\n```\n", block + 5);
  if (block_end == std::string::npos) return std::nullopt;
  Doors doors;
  std::istringstream lines(readme.substr(block + 5, block_end - block - 5));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t slash = line.find("/ ");
    if (slash == std::string::npos) return std::nullopt;
    const std::string room = line.substr(0, slash);
    std::vector<std::string>& uses = doors.uses[room];
    std::size_t list = line.find(" uses ");
    std::size_t word = 6;
    if (list == std::string::npos) {
      list = line.find(" use ");
      word = 5;
    }
    if (list == std::string::npos) {
      if (line.find("knows none") == std::string::npos) return std::nullopt;
      continue;
    }
    std::istringstream items(line.substr(list + word));
    for (std::string item; std::getline(items, item, ',');) uses.push_back(trim(item));
  }
  // The paragraph after the block that says what the front-end door is.
  const std::size_t paragraph = readme.find("`pc/`'s front-end door is", block_end);
  if (paragraph == std::string::npos) return std::nullopt;
  const std::size_t paragraph_end = readme.find("\n\n", paragraph);
  const std::string text = readme.substr(paragraph, paragraph_end - paragraph);
  for (std::size_t open = text.find('`'); open != std::string::npos; open = text.find('`', open)) {
    const std::size_t close = text.find('`', open + 1);
    if (close == std::string::npos) break;
    const std::string name = text.substr(open + 1, close - open - 1);
    if (name.starts_with("pc/") && name.ends_with(".h")) doors.front_end_door.insert(name);
    open = close + 1;
  }
  if (doors.front_end_door.empty()) return std::nullopt;
  return doors;
}

struct SourceFile {
  std::string path;  // from src/: "frontends/window/sdl_keys.cpp"
  std::string text;
};

// The room a path lies in: the longest room of the table that holds it (a
// room inside another, as frontends/text/ in frontends/, is a room of its
// own), else its first folder.
std::string roomOf(const Doors& doors, std::string_view path) {
  std::string room(path.substr(0, path.find('/')));
  for (const auto& [name, uses] : doors.uses) {
    if (name.size() > room.size() && path.starts_with(name + "/")) room = name;
  }
  return room;
}

// What is wrong with one include of `file`, empty if a door allows it.
std::string fault(const Doors& doors, const SourceFile& file, const std::string& included) {
  const std::string room = roomOf(doors, file.path);
  const std::string target = roomOf(doors, included);
  const auto uses = doors.uses.find(room);
  if (uses == doors.uses.end()) return "src/" + file.path + ": its room " + room + "/ is not in the layering table";
  if (target == room) return {};
  if (!doors.uses.contains(target)) return "src/" + file.path + " includes " + included + ", of no room in the table";
  const std::vector<std::string>& list = uses->second;
  if (std::find(list.begin(), list.end(), target + "/") != list.end()) return {};
  if (target == "pc" && std::find(list.begin(), list.end(), kFrontEndDoor) != list.end() &&
      doors.front_end_door.contains(included)) {
    return {};
  }
  std::string doors_of_room;
  for (const std::string& door : list) doors_of_room += (doors_of_room.empty() ? "" : ", ") + door;
  if (doors_of_room.empty()) return "src/" + file.path + " includes " + included + ": " + room + "/ uses no other room";
  return "src/" + file.path + " includes " + included + ": " + room + "/ may use only " + doors_of_room;
}

// The faults of every quoted include of the files, one line each.
std::vector<std::string> faults(const Doors& doors, const std::vector<SourceFile>& files) {
  std::vector<std::string> found;
  for (const SourceFile& file : files) {
    std::istringstream lines(file.text);
    for (std::string line; std::getline(lines, line);) {
      const std::string directive = trim(line);
      if (!directive.starts_with("#include \"")) continue;
      const std::size_t close = directive.find('"', 10);
      if (close == std::string::npos) continue;
      const std::string included = directive.substr(10, close - 10);
      if (std::string why = fault(doors, file, included); !why.empty()) found.push_back(std::move(why));
    }
  }
  return found;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(Doors, EveryIncludeOfTheSourceGoesThroughADoorTheReadmeOpens) {
  const std::filesystem::path root = ZUV_SOURCE_ROOT;
  const std::optional<Doors> doors = readDoors(readFile(root / "README.md"));
  ASSERT_TRUE(doors) << "README.md: no layering block under \"## The source\", or no paragraph naming the headers "
                        "of pc/'s front-end door after it";
  std::vector<SourceFile> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "src")) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
    files.push_back({entry.path().lexically_relative(root / "src").generic_string(), readFile(entry.path())});
  }
  ASSERT_GT(files.size(), 100u) << "the walk found too few sources under " << (root / "src");
  const std::vector<std::string> found = faults(*doors, files);
  EXPECT_TRUE(found.empty()) << joined(found);
}

// The checker on a small table: what it allows and how it names a fault.
TEST(Doors, AWrongIncludeIsNamedWithTheDoorsItsRoomHas) {
  const std::string readme =
      "# x\n\n## The source\n\ntext\n\n```\n"
      "tools/      the programs      use driver/, frontends/, pc/\n"
      "driver/     the main loop     uses pc/\n"
      "frontends/  window           use render/, pc/'s front-end door\n"
      "frontends/text/ lines         uses frontends/\n"
      "render/     frame to pixels   uses pc/'s front-end door\n"
      "pc/         the emulated PC   knows none of the above\n"
      "```\n\n"
      "`pc/`'s front-end door is `pc/front_end.h` and `pc/vga_text.h`.\n\nmore\n";
  const std::optional<Doors> doors = readDoors(readme);
  ASSERT_TRUE(doors);
  struct Case {
    SourceFile file;
    std::vector<std::string> faults;
  };
  const Case cases[] = {
      {{"frontends/a.cpp", "#include \"frontends/b.h\"\n#include \"render/r.h\"\n#include \"pc/front_end.h\"\n"}, {}},
      {{"tools/main.cpp", "#include \"driver/d.h\"\n  #include \"pc/machine.h\"\n#include <vector>\n"}, {}},
      {{"frontends/a.cpp", "#include \"driver/d.h\"\n"},
       {"src/frontends/a.cpp includes driver/d.h: frontends/ may use only render/, pc/'s front-end door"}},
      {{"frontends/text/t.cpp", "#include \"frontends/b.h\"\n#include \"frontends/text/u.h\"\n"}, {}},
      {{"frontends/text/t.cpp", "#include \"render/r.h\"\n"},
       {"src/frontends/text/t.cpp includes render/r.h: frontends/text/ may use only frontends/"}},
      {{"frontends/a.cpp", "#include \"frontends/text/t.h\"\n"},
       {"src/frontends/a.cpp includes frontends/text/t.h: frontends/ may use only render/, pc/'s front-end door"}},
      {{"render/r.cpp", "#include \"pc/machine.h\"\n"},
       {"src/render/r.cpp includes pc/machine.h: render/ may use only pc/'s front-end door"}},
      {{"pc/m.cpp", "#include \"render/r.h\"\n"}, {"src/pc/m.cpp includes render/r.h: pc/ uses no other room"}},
      {{"driver/d.cpp", "#include \"cellar/c.h\"\n"},
       {"src/driver/d.cpp includes cellar/c.h, of no room in the table"}},
      {{"cellar/c.cpp", "#include \"pc/front_end.h\"\n"},
       {"src/cellar/c.cpp: its room cellar/ is not in the layering table"}},
  };
  for (const Case& c : cases) EXPECT_EQ(faults(*doors, {c.file}), c.faults) << c.file.path;
  EXPECT_FALSE(readDoors("# x\n\n## The source\n\nno block\n"));
}

}  // namespace
