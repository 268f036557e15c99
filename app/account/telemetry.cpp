/*
 * Keeps the fixed list of usage events the application may report, and sends one event at a time
 * to the service without waiting for it. track drops a report when no service client is attached,
 * when the name is not in the list, or when the settings turn counts off. Otherwise it builds a
 * POST without the sign-in token and hands it to the background sender. Any exception on the way
 * is swallowed, so any code can call track without guarding it.
 */
#include "app/account/telemetry.h"

#include "app/core/log.h"
#include "app/core/service_client.h"
#include "app/core/version.h"
#include "app/shell/settings.h"

namespace tessaron::account {

const std::vector<TelemetryEntry>& telemetryCatalog() {
  // The function-local static is built once, on the first call, and the same vector is returned by
  // reference after that; labels and field descriptions are only for display.
  static const std::vector<TelemetryEntry> catalog = {
      {"search.execute", "执行搜索", "queryLen(关键词字数)/ 标题·标签·正文各自的命中数"},
      {"export.markdown_page", "导出单篇为 Markdown", "mediaCount(图片数)"},
      {"export.markdown_library", "导出整个库为 Markdown", "pageCount / mediaCount / failedCount"},
      {"wikilink.insert", "手动插入双向链接", "created(是否顺带新建了页面)"},
      {"backup.import_zip", "导入加密备份", "pageCount / groupCount / mediaCount"},
      {"backup.export_zip", "导出加密备份", "pageCount / groupCount"},
      {"import.start", "开始导入(Obsidian / Markdown / Notion)", "pageCount / tier(整理档位) / source(来源) / resumed"},
      {"import.complete", "导入完成", "pageCount / tier / source / failedCount / relationCount / imageCount"},
      {"palette.open", "打开命令面板", "mode(命令面板或页面快速跳转)"},
      {"palette.action", "在命令面板里选了项", "id(选中项) / kind(动作或页面)"},
      {"shortcut.used", "使用快捷键", "id(快捷键标识)"},
      {"theme.change", "手动切换主题", "mode(浅色 / 深色 / 跟随系统)"},
      {"theme.resolved", "启动时上报当前生效主题", "resolved(浅色 / 深色)"},
      {"diary.open", "打开当天日记", "created(本次是否新建了日记页)"},
      {"template.use", "从模板创建档案", "placeholders(模板里用了哪些占位符)"},
      {"pdf.attach", "插入 PDF 附件", "pages(页数) / scannable(是否扫描件) / extracted(是否抽到文字) / sizeMB"},
      {"pdf.open", "打开 PDF 附件", "embedded(内嵌预览还是系统打开)"},
      {"video.attach", "插入视频附件", "sizeMB / durationSec(时长秒数,读不到为 0)"},
      {"video.open", "打开视频附件", "embedded(内嵌播放还是系统打开)"},
  };
  return catalog;
}

bool isTelemetryEvent(const std::string& name) {
  // Exact, case-sensitive match over the whole list, so "Search.execute" is not an event.
  for (const auto& entry : telemetryCatalog())
    if (name == entry.name) return true;
  return false;
}

void track(core::Context& ctx, const std::string& event, const Json& props) {
  try {
    if (ctx.service == nullptr) return;
    if (!isTelemetryEvent(event)) {
      core::logWarning("[account] usage event not in the catalogue, dropped: " + event);
      return;
    }
    // A missing key reads as true, so counts are on until turned off; a settings load that throws
    // ends up in the catch below.
    if (!shell::loadSettings(ctx).value("telemetryEnabled", true)) return;
    core::ServiceRequest r;
    r.method = "POST";
    r.path = "/api/telemetry";
    // Anonymous: the sign-in token would tie the count to the account.
    r.noAuth = true;
    // A props value that is not an object (null, an array, a number) is sent as an empty object,
    // so the service always receives an object.
    r.json = Json{{"event", event},
                  {"props", props.is_object() ? props : Json::object()},
                  {"platform", "rizedov"},
                  {"appVersion", core::kAppVersion}};
    // Queued, not awaited: track returns before the request goes out, and a failed send never
    // reaches the caller.
    ctx.service->requestInBackground(std::move(r));
  } catch (const std::exception&) {
    // Usage counts never disturb what the user is doing.
  }
}

}  // namespace tessaron::account
