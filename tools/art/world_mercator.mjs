// Draws assets/map/world.svg: the land of the Earth in the Web Mercator projection that map tiles use,
// the whole square world (latitudes within about +-85.05 degrees) on a 8192 x 8192 grid, which is the
// pixel grid of zoom 5, so that x = (lon + 180) / 360 * 8192 and y follows the Mercator formula. The
// shapes are Natural Earth's 1:50m land (public domain) as the world-atlas npm package ships them in
// TopoJSON; the package is only needed to redraw the file:
//   npm install --prefix /tmp/atlas world-atlas@2.0.2
//   node tools/art/world_mercator.mjs /tmp/atlas/node_modules/world-atlas/land-50m.json > assets/map/world.svg
// The file carries no stroke widths: the tile build gives each zoom its own, so that coastlines are as
// thin and crisp on every built-in zoom.
import { readFileSync } from "node:fs";

const WIDTH = 8192;
const HEIGHT = 8192;
const MAX_LATITUDE = 85.0511287798;
const SEA = "#E4EBF6";
const LAND = "#C3CEDF";
const COAST = "#B3C0D4";
const GRID = "#D9E2F0";
// Points closer than this to the simplified outline are dropped (pixels of zoom 5).
const TOLERANCE = 0.4;
// Islands smaller than this (square pixels of zoom 5) are too small to read at any built-in zoom.
const MIN_AREA = 4;

function fail(message) {
  process.stderr.write(`world_mercator: ${message}\n`);
  process.exit(1);
}

function decodeArcs(topology) {
  const [sx, sy] = topology.transform.scale;
  const [tx, ty] = topology.transform.translate;
  return topology.arcs.map((arc) => {
    let x = 0;
    let y = 0;
    return arc.map(([dx, dy]) => {
      x += dx;
      y += dy;
      return [x * sx + tx, y * sy + ty];
    });
  });
}

function ringFromArcs(indices, arcs) {
  const ring = [];
  for (const index of indices) {
    const arc = index >= 0 ? arcs[index] : arcs[~index].slice().reverse();
    ring.push(...(ring.length ? arc.slice(1) : arc));
  }
  return ring;
}

function project([lon, lat]) {
  const phi = (Math.max(-MAX_LATITUDE, Math.min(MAX_LATITUDE, lat)) * Math.PI) / 180;
  const y = (1 - Math.log(Math.tan(Math.PI / 4 + phi / 2)) / Math.PI) / 2;
  return [((lon + 180) / 360) * WIDTH, y * HEIGHT];
}

// Rings that cross the antimeridian (Fiji, Chukotka) are made continuous past +-180 degrees; the
// caller draws them once more shifted by a full turn so that both sides of the picture get their part.
// A ring that runs all the way round (Antarctica) encloses the pole: it is closed along the pole's
// edge of the picture, not straight back across the continent.
function unwrap(ring) {
  const out = [ring[0].slice()];
  for (let i = 1; i < ring.length; i++) {
    let lon = ring[i][0];
    const previous = out[i - 1][0];
    while (lon - previous > 180) lon -= 360;
    while (lon - previous < -180) lon += 360;
    out.push([lon, ring[i][1]]);
  }
  const first = out[0];
  const last = out[out.length - 1];
  if (Math.abs(last[0] - first[0]) > 180) {
    const pole = out.reduce((sum, p) => sum + p[1], 0) < 0 ? -90 : 90;
    out.push([last[0], pole], [first[0], pole]);
  }
  return out;
}

function simplifyLine(points, tolerance) {
  if (points.length < 3) return points;
  const keep = new Uint8Array(points.length);
  keep[0] = keep[points.length - 1] = 1;
  const stack = [[0, points.length - 1]];
  while (stack.length) {
    const [a, b] = stack.pop();
    const [ax, ay] = points[a];
    const [bx, by] = points[b];
    const len = Math.hypot(bx - ax, by - ay) || 1;
    let worst = -1;
    let worstDistance = tolerance;
    for (let i = a + 1; i < b; i++) {
      const [px, py] = points[i];
      const d = Math.abs((bx - ax) * (ay - py) - (ax - px) * (by - ay)) / len;
      if (d > worstDistance) {
        worst = i;
        worstDistance = d;
      }
    }
    if (worst >= 0) {
      keep[worst] = 1;
      stack.push([a, worst], [worst, b]);
    }
  }
  return points.filter((_, i) => keep[i]);
}

// A closed ring is split at the point farthest from its start, so that neither half degenerates.
function simplifyRing(ring, tolerance) {
  const [x0, y0] = ring[0];
  let far = 0;
  ring.forEach(([x, y], i) => {
    if (Math.hypot(x - x0, y - y0) > Math.hypot(ring[far][0] - x0, ring[far][1] - y0)) far = i;
  });
  const head = simplifyLine(ring.slice(0, far + 1), tolerance);
  const tail = simplifyLine([...ring.slice(far), ring[0]], tolerance);
  return [...head, ...tail.slice(1, -1)];
}

function signedArea(points) {
  let sum = 0;
  for (let i = 0; i < points.length; i++) {
    const [x1, y1] = points[i];
    const [x2, y2] = points[(i + 1) % points.length];
    sum += x1 * y2 - x2 * y1;
  }
  return sum / 2;
}

function pathOf(points) {
  const r = points.map(([x, y]) => [Math.round(x * 2) / 2, Math.round(y * 2) / 2]);
  let d = `M${r[0][0]} ${r[0][1]}`;
  for (let i = 1; i < r.length; i++) {
    const dx = +(r[i][0] - r[i - 1][0]).toFixed(1);
    const dy = +(r[i][1] - r[i - 1][1]).toFixed(1);
    if (dx || dy) d += `l${dx} ${dy}`;
  }
  return d.replace(/ -/g, "-") + "z";
}

const input = process.argv[2];
if (!input) fail("usage: node world_mercator.mjs LAND_50M_JSON > world.svg");
let topology;
try {
  topology = JSON.parse(readFileSync(input, "utf8"));
} catch (error) {
  fail(`cannot read ${input}: ${error.message}`);
}
if (!topology.objects?.land || !topology.transform) fail(`${input} is not a world-atlas land topology`);

const arcs = decodeArcs(topology);
const polygons = topology.objects.land.geometries.flatMap((g) =>
  g.type === "MultiPolygon" ? g.arcs : g.type === "Polygon" ? [g.arcs] : [],
);
// Outer rings run one way and holes (lakes) the other, so the non-zero fill rule shows holes and lets
// the shifted copies of a ring overlap without cancelling each other out.
const rings = [];
for (const polygon of polygons) {
  polygon.forEach((indices, index) => {
    let ring = simplifyRing(unwrap(ringFromArcs(indices, arcs)).map(project), TOLERANCE);
    const area = signedArea(ring);
    if (ring.length < 3 || Math.abs(area) < MIN_AREA) return;
    if ((area > 0) !== (index === 0)) ring = ring.reverse();
    const xs = ring.map((p) => p[0]);
    for (const shift of [-WIDTH, 0, WIDTH]) {
      if (Math.max(...xs) + shift > 0 && Math.min(...xs) + shift < WIDTH) {
        rings.push(pathOf(ring.map(([x, y]) => [x + shift, y])));
      }
    }
  });
}

// A faint graticule every 30 degrees.
const grid = [];
for (let lon = -150; lon < 180; lon += 30) grid.push(`M${project([lon, 0])[0].toFixed(1)} 0V${HEIGHT}`);
for (let lat = -60; lat < 90; lat += 30) grid.push(`M0 ${project([0, lat])[1].toFixed(1)}H${WIDTH}`);

// Zoom 0 is one 256-pixel tile; the tile build scales the picture up for the deeper zooms.
process.stdout.write(
  `<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 ${WIDTH} ${HEIGHT}">\n` +
    `<rect width="${WIDTH}" height="${HEIGHT}" fill="${SEA}"/>\n` +
    `<path class="grid" fill="none" stroke="${GRID}" d="${grid.join("")}"/>\n` +
    `<path class="coast" fill="${LAND}" stroke="${COAST}" stroke-linejoin="round" d="${rings.join("")}"/>\n` +
    `</svg>\n`,
);
