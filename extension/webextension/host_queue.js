// How many host processes run at once. Every page can ask as often as it
// likes, and each request starts a host process, so the background runs at
// most HOST_PROCESS_LIMIT of them together and lines up the rest. Each lane
// (a site, or one of the extension's windows) has its own line, and the lanes
// take turns: a page that asks a hundred times waits for itself, while
// another site's request runs as soon as a process ends.

/** The most host processes that run at once. */
export const HOST_PROCESS_LIMIT = 4;

/** A task that no longer waits for the host when its turn comes rejects with this. */
export class TaskAbandoned extends Error {
  constructor() {
    super('the request ended while it waited for the host');
    this.name = 'TaskAbandoned';
  }
}

/** The queue: run(lane, task, wanted) runs task() in lane's turn, unless wanted() then says no. */
export function createHostQueue(limit = HOST_PROCESS_LIMIT) {
  let running = 0;
  let turns = 0;
  // lane -> { line: its tasks waiting, first first; running: its tasks running; lastTurn: when it last started one },
  // for as long as it has tasks waiting or running
  const lanes = new Map();

  // The lane whose turn it is: of those with a task waiting, the one that
  // started one the longest ago (a lane new to the queue before any other).
  function nextLane() {
    let chosen = null;
    for (const lane of lanes.values()) {
      if (lane.line.length > 0 && (!chosen || lane.lastTurn < chosen.lastTurn)) chosen = lane;
    }
    return chosen;
  }

  function startNext() {
    for (let lane = nextLane(); running < limit && lane; lane = nextLane()) {
      const { task, wanted, settle } = lane.line.shift();
      if (!wanted()) {
        settle.reject(new TaskAbandoned());
        continue;
      }
      lane.lastTurn = ++turns;
      lane.running += 1;
      running += 1;
      Promise.resolve().then(task).then(settle.resolve, settle.reject).finally(() => {
        lane.running -= 1;
        running -= 1;
        startNext();
      });
    }
    for (const [key, lane] of lanes) if (lane.line.length === 0 && lane.running === 0) lanes.delete(key);
  }

  return {
    run(lane, task, wanted = () => true) {
      return new Promise((resolve, reject) => {
        if (!lanes.has(lane)) lanes.set(lane, { line: [], running: 0, lastTurn: -1 });
        lanes.get(lane).line.push({ task, wanted, settle: { resolve, reject } });
        startNext();
      });
    },
  };
}
