// Folders and list files expanded into the structure files they name.
#include "file_lists.h"

#include <algorithm>
#include <cerrno>
#include <climits>  // for PATH_MAX
#include <cstring>  // for strerror
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

#include "lines.h"
#include "numbers.h"
#include "quiet.h"

namespace tj {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStructureExtensions[] = {".pdb", ".ent", ".cif", ".mmcif",
                                                     ".xyz"};
constexpr std::string_view kCoordinateExtension = ".xyz";

std::string lowerCase(const std::string& name) {
  std::string lower;
  for (const char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return lower;
}

// Whether name is longer than the extension and ends with it.
bool hasExtension(std::string_view name, std::string_view ext) {
  return name.size() > ext.size() && name.substr(name.size() - ext.size()) == ext;
}

// The name without a final .gz, in lower case.
std::string plainName(const std::string& name) {
  std::string n = lowerCase(name);
  if (hasExtension(n, ".gz")) n.resize(n.size() - 3);
  return n;
}

// A coordinate text file by its name: .xyz, plain or gzip-compressed.
bool isCoordinateFile(const std::string& name) {
  return hasExtension(plainName(name), kCoordinateExtension);
}

// Structure and coordinate files, plain or gzip-compressed: .pdb, .ent,
// .cif, .mmcif, .xyz, and the biological assemblies of the archive, .pdb1,
// .pdb2 and so on. The format itself is told by the content.
bool isScannable(const std::string& name) {
  const std::string lower = plainName(name);
  const std::string_view n = lower;
  // An assembly's number after .pdb.
  const std::size_t digits = n.size() - n.find_last_not_of("0123456789") - 1;
  if (digits > 0 && digits < n.size()) {
    const std::string_view stem = n.substr(0, n.size() - digits);
    if (hasExtension(stem, ".pdb")) return true;
  }
  for (const std::string_view ext : kStructureExtensions) {
    if (hasExtension(n, ext)) return true;
  }
  return false;
}

// A file named as a structure file in a form that is not read: a structure
// extension followed by another (.pdb.bz2, .cif.zst, .ent.Z, ...). Other files
// of a folder (lists, tables, notes) are no structures and pass unremarked.
bool looksLikeStructure(const std::string& name) {
  const std::string lower = lowerCase(name);
  for (const std::string_view ext : kStructureExtensions) {
    for (std::size_t at = lower.find(ext); at != std::string::npos;
         at = lower.find(ext, at + 1)) {
      if (at > 0 && at + ext.size() < lower.size() && lower[at + ext.size()] == '.')
        return true;
    }
  }
  return false;
}

}  // namespace

Failure expandProteins(const std::vector<std::string>& names, const std::string& listFile,
                       FolderFiles kinds, std::vector<std::string>& proteins,
                       std::vector<std::string>& skipped) {
  for (const auto& name : names) {
    std::error_code ec;
    if (name != "-" && fs::is_directory(name, ec)) {
      std::vector<std::string> found;
      for (fs::directory_iterator it(name, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string file = it->path().filename().string();
        const bool named = isScannable(file);
        if (named && (kinds == FolderFiles::kStructuresAndCoordinates ||
                      !isCoordinateFile(file))) {
          found.push_back(it->path().string());
        } else if (named || looksLikeStructure(file)) {
          skipped.push_back(it->path().string());
        }
      }
      if (ec) {
        return sorryf("cannot list folder %s: %s", name.c_str(), ec.message().c_str());
      }
      if (found.empty()) return sorryf("no protein files in %s", name.c_str());
      std::sort(found.begin(), found.end());
      std::sort(skipped.begin(), skipped.end());
      proteins.insert(proteins.end(), found.begin(), found.end());
    } else {
      proteins.push_back(name);
    }
  }
  if (!listFile.empty()) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> list(
        std::fopen(listFile.c_str(), "rb"), &std::fclose);
    if (!list) {
      return sorryf("cannot open protein list %s: %s", listFile.c_str(),
                    std::strerror(errno));
    }
    const std::size_t before = proteins.size();
    // A line longer than a path can be is no path: it ends the reading
    // without being held whole.
    LineReader reader = makeLineReader(list.get());
    reader.maxLine = PATH_MAX;
    std::string_view line;
    LineStatus status;
    while ((status = nextLine(reader, line)) == LineStatus::kLine) {
      const std::string_view path = trimBlanks(line);
      if (path.empty() || path[0] == '#') continue;
      proteins.emplace_back(path);
    }
    if (status == LineStatus::kError && reader.lineTooLong) {
      return sorryf("protein list %s line %ld is longer than a path can be (%d bytes)",
                    listFile.c_str(), reader.lineNumber + 1, PATH_MAX);
    }
    if (status == LineStatus::kError) {
      return sorryf("cannot read protein list %s: %s", listFile.c_str(),
                    std::strerror(reader.readErrno));
    }
    if (proteins.size() == before) {
      return sorryf("no protein files in %s", listFile.c_str());
    }
  }
  return std::nullopt;
}

void reportSkipped(const std::vector<std::string>& skipped, bool list, std::FILE* err) {
  if (skipped.empty()) return;
  if (list) {
    for (const auto& name : skipped)
      std::fprintf(err, "Note: %s skipped: %s\n", name.c_str(),
                   isCoordinateFile(name) ? "a coordinate file, which holds no residues"
                                          : "a structure file of a kind not read");
    return;
  }
  if (quiet()) return;  // -v, asked for, lists them even so
  std::fprintf(err, "Note: %zu file%s of unknown kind skipped; -v lists them\n",
               skipped.size(), skipped.size() == 1 ? "" : "s");
}

}  // namespace tj
