/*
 * Builds the two chat messages of the ingest decision. The system prompt is a function-local
 * static returned by reference. The user message holds the new material's title and first 500 code
 * points, then every candidate page (id, title, slug and a content preview), then the merge,
 * append and create rules with create as the default, and finally the JSON reply shape.
 */
#include "app/llm/decision_prompt.h"

#include "app/text/utf8.h"

namespace tessaron::llm {

const std::string& decisionSystemPrompt() {
  static const std::string prompt = "你是知识库管理员,负责判断文档应该合并还是创建新页面。回复必须是有效 JSON。";
  return prompt;
}

std::string decisionUserMessage(const std::string& title, const std::string& content,
                                const std::vector<DecisionCandidate>& pages) {
  // Written straight into one buffer: over a large library the list is megabytes.
  std::string message = "你是一个知识库管理员。分析用户要摄入的新文档,判断应该 merge、append 还是 create。\n\n";
  message += "## 新文档信息\n标题:" + title + "\n内容摘要:" + text::codePointPrefix(content, 500) + "\n\n";
  message += "## 已有页面列表\n";
  // Capacity is estimated up front from each page's id, title and slug plus a fixed allowance per
  // page, so the appends in the loop seldom reallocate.
  std::size_t size = message.size() + 2048;
  for (const auto& p : pages) size += p.id.size() + p.title.size() + p.slug.size() + 620 + 30;
  message.reserve(size);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (i) message += "\n\n---\n\n";
    const auto& p = pages[i];
    message.append("[").append(p.id).append("] ").append(p.title).append("\nslug: ").append(p.slug).append("\ncontent: ");
    // Only the bytes before the 200th code point are copied, so each listed page stays a short
    // preview.
    message.append(p.content.substr(0, text::byteOffsetOfCodePoint(p.content, 200)));
  }
  // An empty listing still gets a marker, so the section is shown as empty rather than missing.
  if (pages.empty()) message += "(无)";
  message += "\n\n";
  message += R"PROMPT(## 决策规则

### 1. merge —— 严格判据(必须同时满足)
- 主体相同:讲的是同一个事件、同一份报告、同一个产品的同一个方面;
- 没有引入新的"对等主体"(两个并列的主体各自得到完整论述);
- 新文档没有独立的"主标题候选"(它撑不起一个自己的标题)。
例:同一份年报换一个角度的解读 → merge。
反例:一篇对比文章引入了第二家公司 → create。

### 2. append
新文档是某个已有页面的子话题或补充章节,会作为一个带自己小标题的新小节加到那个页面里。和 merge 不同,边界仍然可见("这是页面里的一个子板块")。
例:已有"某产品使用指南",新文档专讲它的导出功能 → append。

### 3. create(默认)
新的对等主体、新的对比角度、新的产品或事件 → create。
**不确定时默认 create** —— 错的代价是可链接的页面碎片化,对的代价是数据库冗余。

## 输出格式
必须返回有效 JSON:
{
  "action": "merge|append|create",
  "targetPageId": "目标页面ID(merge/append 时填写)",
  "reason": "判断理由(一句话)"
})PROMPT";
  return message;
}

}  // namespace tessaron::llm
