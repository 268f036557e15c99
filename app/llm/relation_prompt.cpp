/*
 * Builds the two prompt strings for relation analysis. The system prompt is a fixed text held in a
 * function-local static. The user message joins fixed instruction text, the new page's fields, a
 * numbered list of candidates and a fixed output-format section. Field values are inserted exactly
 * as given, and nothing here talks to the model or reads its reply.
 */
#include "app/llm/relation_prompt.h"

#include "app/text/join.h"
#include "app/text/utf8.h"

namespace tessaron::llm {

// The static is built once, on the first call, and C++11 makes that first initialisation
// thread-safe. Returning a reference means each request uses the same string without copying it.
const std::string& relationSystemPrompt() {
  static const std::string prompt =
      "你是知识图谱分析助手。回复必须是有效 JSON,格式 {relations:[{slug, relationType, confidence, reason}]}。";
  return prompt;
}

std::string relationUserMessage(const RelationSubject& page, const std::vector<RelationCandidate>& candidates) {
  std::string message = R"PROMPT(你是知识图谱分析助手。判断新页面与已有页面的关联关系。

## 真相关判定标准(满足任一条):
1. 同一主体:同一个产品、公司或事件,从不同角度写的;
2. 同领域同具体话题:不只是同一个大行业,而是同一个具体问题;
3. 同来源同批次:一起摄入、围绕同一个项目的文档;
4. 方法与应用:一篇讲方法或理论,另一篇是它的具体应用;
5. 直接互补或对照:优点与缺点、1.0 版与 2.0 版;
6. 同一法规体系:同一部法规的不同条款、配套细则或修订;
7. 同一处理范式:用同一种处理思路解决不同的问题。

## 不算相关的反例(避免误判):
- 只是同一个大行业(都属于金融、都属于教育);
- 只共享一个泛泛的关键词(都提到了"增长"、"AI");
- 同一个作者写的不同主题;
- 不同领域,之间没有方法上的联系。

## 关联类型(relationType 字段,只能选以下 5 种):
- related:一般相关
- builds_on:新页面在旧页面的基础上延伸、深化
- contrasts:新页面与旧页面形成对比或对立
- depends_on:要理解新页面,必须先理解旧页面
- implements:新页面是旧页面理论或方法的具体实现

## confidence 参考区间:
- related:0.60–0.85
- contrasts:0.70–0.95
- builds_on:0.70–0.90
- depends_on:0.65–0.85
- implements:0.65–0.90

## 系统如何使用 confidence:
- **>= 0.55 → 直接生效**(双向写入两页)
- **[0.30, 0.55) → 标记 pending**(等用户确认,图谱上画成虚线)
- **< 0.30 → 丢弃**

## 召回要求:
- 有 2-3 个候选明显同领域、同话题或同主体时,要主动挑出来:宁可多一条 0.6 的弱 related,也不要漏掉一条;
- 跨来源也要关联:sourceUrl 的域名不同,只要满足上面任一条判定标准就算相关;
- 候选只有 5 个或更少时,只要有一个真正符合就给出关联;
- 但不要凑数:没有符合的就返回空列表 {"relations":[]}。宁可挑 0-3 个高质量关联,也不要凑 8 个低质量。

## 与 wikilink 的关系:
正文里已经用 [[双中括号]] 写出的概念,系统会自动建立 confidence 0.92 的关联,不要在 relations 里重复;relations 只用于没有被链接、但真正相关的页面。

## 新页面信息
)PROMPT";
  message += "Title: " + page.title + "\n";
  message += "PageTypes: " + text::join(page.pageTypes, ", ") + "\n";
  message += "Tags: " + text::join(page.tags, ", ") + "\n";
  // An empty source URL and an empty key-point list are both replaced by the same fixed
  // placeholder. The model then sees the field marked as absent rather than left blank.
  message += "Source URL: " + (page.sourceUrl.empty() ? std::string("(无)") : page.sourceUrl) + "\n\n";
  message += "Key Points:\n";
  if (page.keyPoints.empty()) message += "(无)\n";
  for (const auto& point : page.keyPoints) message += "- " + point + "\n";

  message += "\n## 候选已有页面\n";
  std::string list;
  // Candidates are numbered from 1 and separated by a "---" rule. The numbers only help the model
  // read the list, because the reply names pages by slug.
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (i) list += "\n\n---\n\n";
    const auto& c = candidates[i];
    // The preview is cut to 220 code points, not bytes, so a multibyte character is never split.
    // For example, a 500-character preview adds only its first 220 characters.
    list += "[" + std::to_string(i + 1) + "] slug=\"" + c.slug + "\" PageTypes=" + text::join(c.pageTypes, ",") + "\n标题:" +
            c.title + "\n内容摘要:" + text::codePointPrefix(c.preview, 220);
  }
  // With no candidates, the section holds the placeholder instead of being left empty.
  message += candidates.empty() ? std::string("(无)") : list;
  message += R"PROMPT(

## 输出格式
必须返回有效 JSON:
{
  "relations": [
    {
      "slug": "目标页面 slug",
      "relationType": "related|builds_on|contrasts|depends_on|implements",
      "confidence": 0.0-1.0,
      "reason": "一句话关联理由"
    }
  ]
}
只输出 confidence >= 0.30 的关系。每个 relation 必须给出 reason。)PROMPT";
  return message;
}

}  // namespace tessaron::llm
