// Media references and image values as page bodies hold them (pasted, imported, synced):
// whatever the text, a value classified as a library file names one plain file of the
// media folder, a local-file URL decodes to an absolute path without NUL, a file name
// taken from it cannot climb folders, and a data URL gives a valid media extension.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/content/media_address.h"
#include "app/media/image_values.h"
#include "app/media/media_references.h"
#include "app/media/media_store.h"

using namespace tessaron::media;

namespace {
[[noreturn]] void failWith(const char* what, const std::string& value) {
  std::fprintf(stderr, "%s: %s\n", what, value.c_str());
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string value(reinterpret_cast<const char*>(data), size);
  if (auto name = tessaron::content::mediaFileNameOf(value)) {
    if (!tessaron::content::isMediaFileName(*name) || name->find('/') != std::string::npos || name->find("..") != std::string::npos)
      failWith("media reference names more than a file", value);
    if (tessaron::content::mediaAbsPath(value, "/lib") != "/lib/media/" + *name) failWith("resolved outside the media folder", value);
  }
  const auto kind = classifyImageValue(value);
  const auto asset = assetPathOf(value);
  if ((kind == ImageValueKind::kAsset) != (asset && !value.starts_with("media/"))) failWith("asset classification", value);
  if (asset) {
    if (asset->find('\0') != std::string::npos) failWith("NUL in a decoded path", value);
    if (auto name = plainFileNameOf(*asset)) {
      if (name->empty() || name->find_first_of("/\\") != std::string::npos || name->find("..") != std::string::npos)
        failWith("file name climbs folders", value);
    }
  }
  if (auto image = parseDataImage(value)) {
    if (!isMediaExtension(image->extension)) failWith("data URL extension", value);
  }
  // The same text as an image value and as an insert of a body.
  const tessaron::Json doc{{"ops", tessaron::Json::array({{{"insert", {{"image", value}}}}, {{"insert", value}}})}};
  for (const auto& ref : referencedMediaNames(doc))
    if (!ref.starts_with("media/")) failWith("reference without the media prefix", ref);
  return 0;
}
