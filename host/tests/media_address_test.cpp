// The local-file address in the desktop window: the interface loads a library's media
// from /media/<content-hash name> on its own origin, and nothing else answers there.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QBuffer>
#include <QWebEnginePage>

#include "app/fs/library_location.h"
#include "desktop_fixture.h"

namespace tessaron::host::testing {
namespace {

class MediaAddress : public DesktopFixture {};

QByteArray pngOf(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(30, 90, 200));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

QString storeMedia(const std::string& library, const QByteArray& bytes, const QString& ext) {
  const QString name = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) + "." + ext;
  QDir().mkpath(QString::fromStdString(library) + "/media");
  QFile file(QString::fromStdString(library) + "/media/" + name);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return name;
}

TEST_F(MediaAddress, ServesTheLibrarysMediaFilesOnly) {
  startAndRender();
  // A library of the test's own: without an account the active path is a placeholder
  // that must never be written to.
  auto& location = app_->runtime().context().location;
  location.setLibraryOverride(dataDir_.path().toStdString() + "/library");
  location.initCachedLibraryPath();
  const std::string library = invoke("fs.getActiveLibraryPath", Json::object()).get<std::string>();
  ASSERT_EQ(library, dataDir_.path().toStdString() + "/library");
  const QByteArray image = pngOf(64, 32);
  const QString png = storeMedia(library, image, QStringLiteral("png"));
  // Each refused address below holds a real image, so an image load that succeeds would
  // mean the address served it: a type that is not media, a name that is not a content
  // hash, a name spelt differently from the file, and a path leaving the media folder.
  const QString hashHtml = storeMedia(library, image, QStringLiteral("html"));
  const QString media = QString::fromStdString(library) + "/media/";
  QFile::copy(media + png, media + "notes.png");
  QFile::copy(media + png, QString::fromStdString(library) + "/outside.png");

  // The webview's fetch does not reach a custom scheme; an image load is what the
  // interface does with the address anyway.
  const QString load = QStringLiteral(
      "new Promise(function(ok){var i=new Image();i.onload=function(){ok(i.naturalWidth+'x'+i.naturalHeight);};"
      "i.onerror=function(){ok('error');};i.src=%1;})");
  EXPECT_EQ(awaitJs(this->page(), load.arg(QStringLiteral("'/media/") + png + "'")), QStringLiteral("64x32"));
  for (const QString& refused : {QStringLiteral("/media/") + hashHtml, QStringLiteral("/media/notes.png"),
                                 QStringLiteral("/media/%2e%2e/outside.png"), QStringLiteral("/media/") + png.toUpper()}) {
    EXPECT_EQ(awaitJs(this->page(), load.arg("'" + refused + "'")), QStringLiteral("error")) << refused.toStdString();
  }
}

}  // namespace
}  // namespace tessaron::host::testing
