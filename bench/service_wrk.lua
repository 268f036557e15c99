-- wrk script for the stand-in service. Environment (read by service_wrk.sh):
--   WRK_TOKEN   bearer token of a registered account
--   WRK_MODE    "changesets" (GET list) or "chat" (POST offline page compile)
--   WRK_LIBRARY library id whose change-sets are listed
local token = os.getenv("WRK_TOKEN")
local mode = os.getenv("WRK_MODE") or "changesets"
local library = os.getenv("WRK_LIBRARY") or "bench-lib"

local chatBody = [[{"mode":"platform","temperature":0.3,"maxTokens":16000,"endpoint":"wiki_ingest","messages":[{"role":"system","content":"You are a wiki compiler for a personal knowledge base. Given the user's input (a title + HTML body), produce a JSON object that strictly matches this schema:"},{"role":"user","content":"Title: SQLite WAL 模式笔记\n\nBody HTML:\n<h2>背景</h2><p>SQLite 的 WAL 模式让读者和写者可以并发工作。WAL 模式下写入先追加到日志文件。</p><p>检查点把 WAL 日志合并回主数据库文件,默认在日志达到 1000 页时触发检查点。</p><p>WAL 模式不适合网络文件系统,因为共享内存索引要求所有进程在同一台机器上。</p>"}]}]]

request = function()
  local headers = { ["Authorization"] = "Bearer " .. token }
  if mode == "chat" then
    headers["Content-Type"] = "application/json"
    return wrk.format("POST", "/api/llm/chat", headers, chatBody)
  end
  return wrk.format("GET", "/api/sync/changesets?libraryId=" .. library .. "&afterSeq=0", headers)
end

-- Count non-2xx answers so the run can be judged "0 errors".
local bad = 0
response = function(status, headers, body)
  if status < 200 or status > 299 then bad = bad + 1 end
end

done = function(summary, latency, requests)
  local errors = summary.errors.connect + summary.errors.read + summary.errors.write + summary.errors.timeout
  io.write(string.format("RESULT mode=%s requests=%d rps=%.1f p50_ms=%.2f p99_ms=%.2f socket_errors=%d non2xx=%d\n",
    mode, summary.requests, summary.requests / (summary.duration / 1e6),
    latency:percentile(50) / 1000, latency:percentile(99) / 1000, errors, summary.errors.status))
end
