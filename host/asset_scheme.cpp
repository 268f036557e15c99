/*
 * Answers the custom scheme's requests. requestStarted accepts only GET requests to host "app",
 * passes /media/ paths to serveMedia, and answers every other path from the compiled asset table.
 * HTML answers are given the security policy built at construction, as a response header on Qt 6.6
 * or later and as a meta element otherwise, together with the theme mode the callback returns at
 * that moment. registerAppScheme must run before the QApplication exists, and the referenced core
 * context must outlive the handler.
 */
#include "host/asset_scheme.h"

#include <QBuffer>
#include <QFile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "app/content/media_address.h"
#include "app/content/media_serving.h"
#include "assets/asset_table.h"

namespace tessaron::host {

QUrl appUrl() { return QUrl(QStringLiteral("tessaron://app/")); }

void registerAppScheme() {
  QWebEngineUrlScheme scheme(kAppScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Secure: a secure context like https (Web Crypto, module scripts). CORS-enabled: the
  // page's module scripts and workers are fetched in CORS mode.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

std::string withPolicyMeta(const std::string& html, const std::string& policy) {
  std::string escaped;
  // Only double quotes are escaped, because the policy sits inside a double-quoted attribute; a"b
  // becomes a&quot;b.
  for (char c : policy) escaped += c == '"' ? std::string("&quot;") : std::string(1, c);
  const std::string meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" + escaped + "\">";
  // Matches only the exact text "<head>", without attributes; if it is missing, the meta element
  // goes before the whole document.
  const auto head = html.find("<head>");
  if (head == std::string::npos) return meta + html;
  std::string out = html;
  // 6 is the length of "<head>", so the element is placed right after the opening tag.
  out.insert(head + 6, meta);
  return out;
}

AssetSchemeHandler::AssetSchemeHandler(std::string connectExtra, core::Context& core, std::function<std::string()> themeMode,
                                       QObject* parent)
    : QWebEngineUrlSchemeHandler(parent),
      policy_(assets::contentSecurityPolicy(connectExtra)),
      core_(core),
      themeMode_(std::move(themeMode)) {}

// Only the interface itself may load library media: the legal-page windows share the
// web view profile and must not read the library.
void AssetSchemeHandler::serveMedia(QWebEngineUrlRequestJob* job, const std::string& path) {
  const QUrl initiator = job->initiator();
  // Requests started by any other origin, or with no initiator, are refused.
  if (initiator.scheme() != QLatin1String(kAppScheme) || initiator.host() != QLatin1String("app")) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  // The lookup in the active library decides both whether the path exists and its content type.
  auto found = content::findServedMedia(core_, path);
  if (!found) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
  job->setAdditionalResponseHeaders({{"X-Content-Type-Options", "nosniff"},
                                     {"Content-Security-Policy", content::kMediaResponsePolicy}});
#endif
  QIODevice* device = nullptr;
  if (!found->diskPath.empty()) {
    // With the job as parent, the file is deleted along with the job, including on the failure
    // return below.
    auto* file = new QFile(QString::fromStdString(found->diskPath), job);
    if (!file->open(QIODevice::ReadOnly)) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    device = file;
  } else {
    // Media held in memory rather than on disk is served from a buffer, also owned by the job.
    auto* buffer = new QBuffer(job);
    buffer->setData(QByteArray(reinterpret_cast<const char*>(found->bytes.data()), static_cast<qsizetype>(found->bytes.size())));
    buffer->open(QIODevice::ReadOnly);
    device = buffer;
  }
  job->reply(QByteArray::fromStdString(found->contentType), device);
}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  // Other hosts and every method except GET are refused before any lookup.
  if (url.host() != QLatin1String("app") || job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  // The path is fully decoded, so percent-escapes are resolved before the media prefix check and
  // the asset lookup.
  const auto path = url.path(QUrl::FullyDecoded).toStdString();
  if (path.starts_with(content::kMediaUrlPrefix)) {
    serveMedia(job, path);
    return;
  }
  // A reload on a screen's address gets the page shell, which routes on the client.
  auto asset = assets::findAsset(path.empty() || assets::isInterfaceAddress(path) ? "/" : path);
  if (!asset) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  QByteArray body;
  // rfind at position 0 is a prefix test, so "text/html; charset=utf-8" also counts as HTML.
  if (asset->contentType.rfind("text/html", 0) == 0) {
    // Without a callback, an empty mode is written.
    const std::string html = assets::withThemeMode(asset->body, themeMode_ ? themeMode_() : std::string());
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    job->setAdditionalResponseHeaders({{"Content-Security-Policy", QByteArray::fromStdString(policy_)}});
    body = QByteArray::fromStdString(html);
#else
    // Custom-scheme replies cannot carry headers before Qt 6.6.
    body = QByteArray::fromStdString(withPolicyMeta(html, policy_));
#endif
  } else {
    body = QByteArray::fromStdString(asset->body);
  }
  // The buffer is owned by the job, so the reply body lives as long as the request.
  auto* buffer = new QBuffer(job);
  buffer->setData(body);
  buffer->open(QIODevice::ReadOnly);
  job->reply(QByteArray::fromStdString(asset->contentType), buffer);
}

}  // namespace tessaron::host
