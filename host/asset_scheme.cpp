#include "host/asset_scheme.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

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
  for (char c : policy) escaped += c == '"' ? std::string("&quot;") : std::string(1, c);
  const std::string meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" + escaped + "\">";
  const auto head = html.find("<head>");
  if (head == std::string::npos) return meta + html;
  std::string out = html;
  out.insert(head + 6, meta);
  return out;
}

AssetSchemeHandler::AssetSchemeHandler(std::string connectExtra, std::function<std::string()> themeMode, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent),
      policy_(assets::contentSecurityPolicy(connectExtra)),
      themeMode_(std::move(themeMode)) {}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (url.host() != QLatin1String("app") || job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  const auto path = url.path(QUrl::FullyDecoded).toStdString();
  // A reload on a screen's address gets the page shell, which routes on the client.
  auto asset = assets::findAsset(path.empty() || assets::isInterfaceAddress(path) ? "/" : path);
  if (!asset) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  QByteArray body;
  if (asset->contentType.rfind("text/html", 0) == 0) {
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
  auto* buffer = new QBuffer(job);
  buffer->setData(body);
  buffer->open(QIODevice::ReadOnly);
  job->reply(QByteArray::fromStdString(asset->contentType), buffer);
}

}  // namespace tessaron::host
