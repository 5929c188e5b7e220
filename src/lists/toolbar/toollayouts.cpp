// The toolbar layouts and tool menus, read once from the texts compiled in from
// resources/toolbars. The texts are ours: a line that does not read is the program's own
// fault, named with its line number.
#include <algorithm>
#include <charconv>
#include <memory>
#include <sstream>

#include "foundation/core/fail.h"
#include "lists/toolbar/toolbar.h"

// Turns two compiled-in texts, one of layouts and one of tool menus, into tables that are parsed
// on first use and then kept unchanged. Tables() holds the single copy, and the layout and menu
// lookups hand out references and pointers into it, which stay valid until the program exits.
// ForEachLine feeds a text line by line to a parsing lambda in ReadTables, and a lambda that
// returns false ends in BadLine. OverflowLabel stands apart and only rewrites a label.
extern const char kMenuText_layouts[];
extern const char kMenuText_toolmenus[];

namespace {

struct ToolbarTables {
  // Each list sits behind its own pointer, so the addresses kept in layouts survive both the
  // growth of this vector and the move of the tables out of ReadTables.
  std::vector<std::unique_ptr<std::vector<tToolDecl>>> toolLists;
  std::vector<tToolbarLayout> layouts;
  std::vector<tToolMenu> menus;
};

[[noreturn]] void BadLine(const char* file, int number) {
  const std::string message =
      std::string("resources/toolbars/") + file + ".txt: line " + std::to_string(number) + " does not read";
  QS_FAIL(message.c_str());
}

// Leaves rest just behind the number: " 12 34" gives 12 and leaves " 34". A minus sign is read, a
// plus sign is refused.
bool ReadInt(std::string_view& rest, int32_t* value) {
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), *value);
  if (error != std::errc() || end == rest.data()) return false;
  rest.remove_prefix(size_t(end - rest.data()));
  return true;
}

// A quoted text to the line's end; none at all reads as empty.
bool ReadQuoted(std::string_view rest, std::string* text) {
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  if (rest.empty()) return true;
  // The size test refuses a lone quote, which would otherwise pass as both the opening and the
  // closing one.
  if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') return false;
  *text = std::string(rest.substr(1, rest.size() - 2));
  return text->find('"') == std::string::npos;
}

template <typename Body>
void ForEachLine(const char* text, const char* file, Body body) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Skipped lines are counted too, so BadLine names the line as it stands in the text.
    ++number;
    if (line.empty() || line[0] == '#') continue;
    if (!body(std::string_view(line))) BadLine(file, number);
  }
}

ToolbarTables ReadTables() {
  ToolbarTables tables;
  std::vector<tToolDecl>* current = nullptr;
  ForEachLine(kMenuText_layouts, "layouts", [&](std::string_view line) {
    if (line.rfind("layout ", 0) == 0) {
      line.remove_prefix(7);
      int32_t id = 0, same = 0;
      if (!ReadInt(line, &id) || id <= 0 || id > INT16_MAX) return false;
      // Cleared so that a layout declared with " = " takes no tool lines of its own; they would
      // otherwise land in the list of the layout before it.
      current = nullptr;
      const std::vector<tToolDecl>* tools = nullptr;
      if (line.rfind(" = ", 0) == 0) {
        line.remove_prefix(3);
        if (!ReadInt(line, &same) || !line.empty()) return false;
        // Only layouts declared further up can be named here, as the new one joins the table after
        // this search.
        for (const tToolbarLayout& earlier : tables.layouts)
          if (earlier.id == same) tools = earlier.tools;
        if (!tools) return false;
      } else {
        if (!line.empty()) return false;
        tables.toolLists.push_back(std::make_unique<std::vector<tToolDecl>>());
        current = tables.toolLists.back().get();
        tools = current;
      }
      tables.layouts.push_back(tToolbarLayout{int16_t(id), tools});
      return true;
    }
    if (!current || line.rfind("  ", 0) != 0) return false;
    tToolDecl tool;
    int32_t icon = 0;
    if (!ReadInt(line, &tool.command) || !ReadInt(line, &icon) || icon < 0 || icon > INT16_MAX ||
        !ReadQuoted(line, &tool.label))
      return false;
    tool.icon = int16_t(icon);
    current->push_back(std::move(tool));
    return true;
  });
  tToolMenu* menu = nullptr;
  ForEachLine(kMenuText_toolmenus, "toolmenus", [&](std::string_view line) {
    if (line.rfind("menu ", 0) == 0) {
      line.remove_prefix(5);
      int32_t n = 0;
      // Menus are numbered in order, so the number is the index.
      if (!ReadInt(line, &n) || !line.empty() || n != int32_t(tables.menus.size())) return false;
      tables.menus.emplace_back();
      // Taken anew for each menu, because emplace_back may move the earlier elements.
      menu = &tables.menus.back();
      return true;
    }
    if (!menu || line.rfind("  ", 0) != 0) return false;
    int32_t command = 0;
    std::string item;
    // Items are joined with semicolons, so one inside an item would break the pairing with
    // commands: "A;B" must stand for exactly two.
    if (!ReadInt(line, &command) || !ReadQuoted(line, &item) || item.empty() ||
        item.find(';') != std::string::npos)
      return false;
    if (!menu->text.empty()) menu->text += ';';
    menu->text += item;
    menu->commands.push_back(command);
    return true;
  });
  return tables;
}

const ToolbarTables& Tables() {
  static const ToolbarTables tables = ReadTables();
  return tables;
}

}  // namespace

const std::vector<tToolbarLayout>& ToolbarLayouts() { return Tables().layouts; }

const std::vector<tToolDecl>* ToolbarLayout(int16_t id) {
  for (const tToolbarLayout& layout : ToolbarLayouts())
    if (layout.id == id) return layout.tools;
  return nullptr;
}

const tToolMenu* ToolMenu(int16_t n) {
  const auto& menus = Tables().menus;
  return n >= 0 && size_t(n) < menus.size() ? &menus[size_t(n)] : nullptr;
}

std::string OverflowLabel(std::string label) {
  // These labels are matched whole and with case; others only have underscores turned to spaces,
  // so "Show_All" becomes "Show All".
  if (label == "Adjust") return "Cancel";
  if (label == "List") return "Print List";
  if (label == "Details") return "Print Details";
  std::replace(label.begin(), label.end(), '_', ' ');
  return label;
}
