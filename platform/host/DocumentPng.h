// A document written as PNG files row by row from where it lives (no second copy of the
// picture): one picture, or for CMYK, Lab and multichannel documents one gray picture per
// channel (out.1.png, out.2.png, ...); each carries the document's resolution. Each is written
// under a temporary name beside it and takes its name when all are whole: a failed write
// leaves none of the files behind, and files already under those names as they were. A name
// that is a symbolic link stays one, and its file gets the picture. Free of Windows calls.
#pragma once

#include <string>
#include <vector>

#include "platform/host/HostDocument.h"
#include "platform/host/SourceProbe.h"
#include "platform/imagefile/OutputFile.h"

namespace ov::host {

// The files the document becomes at path.
std::vector<std::string> DocumentPngNames(const std::string& path, const HostDocument& document);
// The files an open of a file with these facts writes at path, known before it is read: a
// file of CMYK, Lab or multichannel opens in its own mode only, with all its extra channels.
std::vector<std::string> OpenPngNames(const std::string& path, const SourceFacts& facts);
// The extra channels the files leave out: a picture holds the first one as its alpha.
int DocumentPngChannelsLeftOut(const HostDocument& document);
// Begins the outputs for names (see OutputFile::Begin), all or none: false with why, none
// begun, when one cannot be.
bool BeginOutputs(const std::vector<std::string>& names, std::vector<ov::OutputFile>* outputs, std::string* error);
// Writes the document into outputs begun for its files (DocumentPngNames) and puts them in
// place. False with why (naming the file) when a file cannot be written; none is left then,
// and no file already there is touched. Notes tell what was left beside the files (see
// PutAllInPlace).
bool WriteDocumentPng(std::vector<ov::OutputFile>& outputs, const HostDocument& document, std::string* error,
                      std::vector<std::string>* notes = nullptr);
// The same, its outputs begun at path here.
bool WriteDocumentPng(const std::string& path, const HostDocument& document, std::string* error,
                      std::vector<std::string>* notes = nullptr);

}  // namespace ov::host
