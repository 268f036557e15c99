import { useCallback, useEffect, useState } from "react";
import { useCommandResult } from "../api/useCommandResult";
import { Button } from "../kit";
import { mediaUrl, openWithSystem } from "./mediaFiles";

// A library video played in the page, with the system's player as the way out.
export function VideoCard({ path, bytes, duration }: { path: string; bytes: number; duration?: number }) {
  const name = useCommandResult("content.videoDisplayName", { path }, path);
  const durationText = useCommandResult("content.formatDuration", duration && duration > 0 ? { seconds: duration } : {}, null);
  const sizeText = useCommandResult("content.formatByteSize", { bytes }, "");
  const [url, setUrl] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);
  const [openError, setOpenError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    setFailed(false);
    mediaUrl(path, "文件路径不合法").then(
      (u) => live && setUrl(u),
      () => live && setFailed(true),
    );
    return () => {
      live = false;
    };
  }, [path]);

  const openSystem = useCallback(async () => {
    setOpenError(await openWithSystem(path, { invalid: "文件路径不合法,无法打开", missing: "文件已不在这个档案库里(可能换了存储位置或还没同步下来)" }));
  }, [path]);

  const meta = [durationText ?? "", bytes > 0 ? sizeText : ""].filter(Boolean).join(" · ");
  return (
    <div className="ts-video-player" role="region" aria-label={`视频：${name}`}>
      <div className="ts-video-head">
        <span className="ts-video-title">{name}</span>
        {meta && <span className="ts-video-info">{meta}</span>}
        <Button small title="用系统默认应用打开" onClick={openSystem}>
          打开
        </Button>
      </div>
      {failed ? (
        <div className="ts-video-fallback">
          <div className="ts-pdf-line">内嵌播放不可用</div>
          <div className="ts-pdf-reason">视频加载失败(文件被移走、尚未同步到本机,或格式不受支持)</div>
          <Button small onClick={openSystem}>
            用系统应用打开
          </Button>
        </div>
      ) : (
        url && <video className="ts-video-element" controls preload="metadata" src={url} onError={() => setFailed(true)} />
      )}
      {openError && (
        <div className="ts-media-error" role="alert">
          <span>{openError}</span>
          <Button variant="ghost" small title="关闭" aria-label="关闭" onClick={() => setOpenError(null)}>
            ×
          </Button>
        </div>
      )}
    </div>
  );
}
