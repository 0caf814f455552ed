// Structure input for both programs: a named file or standard input ("-"),
// gzip-compressed or plain (told by the magic bytes), PDB or mmCIF (told by
// the content), read into an alpha-carbon trace.
#ifndef TJ_STRUCTURE_INPUT_H
#define TJ_STRUCTURE_INPUT_H

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "lines.h"
#include "problem.h"
#include "trace.h"

namespace tj {

/// An open input; closes its stream. Not copied or moved: the reader holds
/// the stream.
struct InputFile {
  gzFile gz = nullptr;
  int fd = -1;  // the descriptor, for telling whether an output is this file
  LineReader reader;
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();
};

/// Opens name ("-": standard input) for reading; false, with errno set,
/// when it cannot be opened.
bool openInput(const std::string& name, InputFile& input);

enum class InputFormat { kPdb, kMmcif, kText };

/// The format by content: mmCIF when the first data begins "data_", PDB when
/// the first line is a PDB record, plain text otherwise.
InputFormat detectFormat(LineReader& reader);

/// Reads the selected trace of a PDB or mmCIF input (anything that is not
/// mmCIF is read as PDB). nullopt on success, else the problem.
/// With text, the whole input is kept there (for writing a moved copy).
Failure readStructure(InputFile& input, const std::string& name,
                      const Selection& selection, Trace& trace, std::FILE* warnings,
                      std::string* text = nullptr);

/// The selected trace of text, the whole content of the structure file
/// name, in format (anything that is not mmCIF is read as PDB): what
/// readStructure keeps of a file, read again for another selection (each
/// model of an ensemble) without opening the file again.
Failure readStructureText(const std::string& text, const std::string& name,
                          InputFormat format, const Selection& selection, Trace& trace,
                          std::FILE* warnings);

/// The same, for an input already known to be in format.
Failure readStructure(InputFile& input, const std::string& name, InputFormat format,
                      const Selection& selection, Trace& trace, std::FILE* warnings);

/// The message for a chain that name does not have (of model, when above
/// 0), with the chains it has.
Problem absentChainMessage(const std::string& name, const std::string& chain, int model,
                           const std::vector<std::string>& chains);

/// Splits a trace read with every chain (and model) taken into one trace
/// per chain of each model, in the order their points come; with only not
/// empty, just the chains it names, each of which must be there (else the
/// problem, and parts is left as it was).
Failure splitChains(const std::string& name, const Trace& trace,
                    const std::vector<std::string>& only, std::vector<Trace>& parts);

/// The one-line message for a failed read of name.
Problem readProblemMessage(const std::string& name, const ReadProblem& problem,
                           const LineReader& reader);

}  // namespace tj

#endif
