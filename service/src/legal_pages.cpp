/*
 * Builds the terms and privacy pages as HTML strings. Each public function passes its fixed
 * Chinese title and body markup to wrap, which returns either the bare article or that article
 * inside a complete standalone document with inline styling. Nothing is escaped, so titles and
 * bodies must already be valid HTML.
 */
#include "legal_pages.hpp"

namespace tessaron::service {
namespace {

// Both forms share the same article element, so embedded and standalone pages show identical text.
// The standalone form also repeats the title in the head with the product name appended, and
// declares Chinese as the page language.
std::string wrap(const char* title, const std::string& body, bool embed) {
  const std::string article = "<article class=\"legal\"><h1>" + std::string(title) + "</h1>" + body + "</article>";
  if (embed) return article;
  return "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
         std::string(title) +
         " · Tessaron</title><style>body{font-family:system-ui,sans-serif;max-width:46rem;margin:2rem auto;"
         "padding:0 1rem;line-height:1.7;color:#222}h1{font-size:1.6rem}h2{font-size:1.15rem;margin-top:1.6rem}"
         "</style></head><body>" +
         article + "</body></html>";
}

}  // namespace

// The content never varies between calls; the embed flag only selects the wrapping.
std::string termsPage(bool embed) {
  return wrap("服务条款",
              "<p>本服务为 Tessaron 应用提供账号、模型调用、网页抓取与加密同步存储。使用本服务即表示你同意以下条款。</p>"
              "<h2>1. 账号</h2><p>你需要对账号密码的保密负责。发现账号被盗用时请立即修改密码。"
              "同一邮箱只能注册一个账号。</p>"
              "<h2>2. 你的内容</h2><p>档案保存在你自己的设备上。开启加密备份后,服务端只保存你设备加密后的密文,"
              "无法读取其中的内容;密文归你所有,你可以随时停止同步。</p>"
              "<h2>3. 模型调用与网页抓取</h2><p>你提交给模型的文本只用于生成本次回复,服务端不保存请求与回复的内容。"
              "网页抓取只按你给出的网址取回公开网页,请遵守目标网站的使用条款与版权规定。</p>"
              "<h2>4. 合理使用</h2><p>禁止利用本服务攻击他人系统、批量抓取或传播违法内容。"
              "为保护服务,我们会对异常频繁的请求限流。</p>"
              "<h2>5. 责任限制</h2><p>本服务按现状提供。请定期备份重要档案;因不可抗力或第三方模型服务故障造成的中断,"
              "我们会尽力恢复,但不承担间接损失。</p>"
              "<h2>6. 条款变更</h2><p>条款如有变更,会在本页公布新版本;继续使用即视为接受变更后的条款。</p>",
              embed);
}

std::string privacyPage(bool embed) {
  return wrap("隐私政策",
              "<p>我们只收集提供服务所必需的最少数据。</p>"
              "<h2>我们保存什么</h2><ul><li>账号:邮箱、可选的昵称、注册时间,以及经 Argon2id 处理后的密码摘要(不保存明文密码)。</li>"
              "<li>登录凭据:只保存访问令牌与刷新令牌的摘要,令牌过期或退出登录后即失效。</li>"
              "<li>加密备份:由你的设备加密后的密文、随机数与密钥封装字段。服务端没有你的主密钥,无法解密。</li>"
              "<li>匿名使用统计:只有事件名称在每天的计数,不含标题、正文、标签或搜索词,也不与账号关联。</li></ul>"
              "<h2>我们不保存什么</h2><ul><li>模型请求与回复的正文。</li><li>抓取的网页内容。</li>"
              "<li>请求日志中的请求体、查询参数和令牌。</li></ul>"
              "<h2>第三方</h2><p>当你使用在线模型时,请求会转发给对应的模型服务商,其处理方式以服务商的隐私政策为准。"
              "使用离线引擎时,请求不会离开本服务。</p>"
              "<h2>删除</h2><p>你可以在应用中关闭匿名统计。如需删除账号及其全部密文,请联系服务运营者。</p>",
              embed);
}

}  // namespace tessaron::service
