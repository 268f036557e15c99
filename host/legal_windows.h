#pragma once
// Secondary top-level windows showing the service's legal pages, at most one per label.
// Must be used on the GUI thread.
#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <string>

class QWebEngineProfile;
class QWidget;

namespace tessaron::host {

class Opener;

class LegalWindows : public QObject {
  Q_OBJECT
 public:
  LegalWindows(QWebEngineProfile& profile, Opener& opener, QObject* parent = nullptr);
  ~LegalWindows() override;

  // Focuses the window with this label when it is open; otherwise opens one showing
  // `url` (760 × 840). Throws std::runtime_error("bad url: <reason>") for a URL that
  // does not parse as an absolute URL.
  void open(const std::string& label, const std::string& url, const std::string& title);

  // The open window with this label, or null.
  QWidget* window(const std::string& label) const;
  int openCount() const;

 private:
  QWebEngineProfile& profile_;
  Opener& opener_;
  std::map<std::string, QPointer<QWidget>> windows_;
};

}  // namespace tessaron::host
