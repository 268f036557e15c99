import { invoke, onEvent, type JobStatus } from "../api/commands";

export interface JobProgress {
  stage: string;
  done: number;
  total: number;
}

// Waits for a job of the core to end, passing its progress on as it comes. Resolves with
// the final status (done, failed or cancelled); the status is also asked for once at the
// start, so a job that ended before this listened is not waited for in vain.
export function followJob(jobId: string, onProgress?: (p: JobProgress) => void): Promise<JobStatus> {
  return new Promise((resolve, reject) => {
    let settled = false;
    const finish = (status: JobStatus) => {
      if (settled) return;
      settled = true;
      stop();
      resolve(status);
    };
    const check = () =>
      invoke("jobs.status", { jobId }).then(
        (status) => {
          if (status && status.state !== "running") finish(status);
        },
        (error: unknown) => {
          if (settled) return;
          settled = true;
          stop();
          reject(error);
        },
      );
    const stop = onEvent((event) => {
      if (event.name !== "job" || event.payload.jobId !== jobId) return;
      const { stage, done, total } = event.payload;
      if (stage === "done" || stage === "failed" || stage === "cancelled") {
        void check();
      } else {
        onProgress?.({ stage, done, total });
      }
    });
    void check();
  });
}
