// The data counter beside the picture: games, coins in and out, payout rate, top prizes, games
// since the last, recent hits, and the slump graph (net coins over the games) as inline SVG.
// It shows a counter as the module's game_counter or the ranking's /api/runs/ID/counter gives it.

const svgNs = 'http://www.w3.org/2000/svg';
const GraphWidth = 240;
const GraphHeight = 90;
// At most this many points are drawn; a longer slump is sampled evenly, its last point kept.
const MaxPoints = 480;

// The counter of the module's instance `instance` (game.js), or null before a game runs.
export function counterOf(instance) {
    if (instance === null) {
        return null;
    }
    instance.call('game_counter');
    const text = instance.answer();
    return text === '' ? null : JSON.parse(text);
}

function row(list, term, value) {
    const dt = document.createElement('dt');
    dt.innerHTML = term;
    const dd = document.createElement('dd');
    dd.textContent = value;
    list.append(dt, dd);
}

// The slump as an SVG polyline over a zero line.
export function slumpGraph(slump) {
    const svg = document.createElementNS(svgNs, 'svg');
    svg.setAttribute('viewBox', `0 0 ${GraphWidth} ${GraphHeight}`);
    svg.setAttribute('class', 'slump');
    svg.setAttribute('role', 'img');
    svg.setAttribute('aria-label', 'スランプグラフ (net coins over the games)');
    const values = [0, ...slump];
    const step = Math.max(1, Math.ceil(values.length / MaxPoints));
    const sampled = values.filter((_, i) => i % step === 0);
    if (sampled[sampled.length - 1] !== values[values.length - 1] || (values.length - 1) % step) {
        sampled.push(values[values.length - 1]);
    }
    const low = Math.min(0, ...sampled);
    const high = Math.max(0, ...sampled);
    const span = Math.max(1, high - low);
    const y = (v) => (GraphHeight - 4 - ((v - low) / span) * (GraphHeight - 8)).toFixed(1);
    const x = (i) => (sampled.length === 1 ? 0 : (i / (sampled.length - 1)) * GraphWidth).toFixed(1);
    const zero = document.createElementNS(svgNs, 'line');
    zero.setAttribute('x1', '0');
    zero.setAttribute('x2', String(GraphWidth));
    zero.setAttribute('y1', y(0));
    zero.setAttribute('y2', y(0));
    zero.setAttribute('class', 'zero');
    const line = document.createElementNS(svgNs, 'polyline');
    line.setAttribute('points', sampled.map((v, i) => `${x(i)},${y(v)}`).join(' '));
    svg.append(zero, line);
    return svg;
}

// Fills `panel` with `counter` ({games, coins_in, coins_out, payout_rate, top_prizes,
// games_since_top_prize, recent_hits, slump}); `title` names whose play it is.
export function showCounter(panel, counter, title) {
    panel.hidden = false;
    panel.replaceChildren();
    const heading = document.createElement('h2');
    heading.textContent = title;
    panel.append(heading);
    if (counter === null) {
        return;
    }
    const list = document.createElement('dl');
    row(list, 'ゲーム数 <small lang="en">games</small>', String(counter.games));
    row(list, 'IN <small lang="en">coins bet</small>', String(counter.coins_in));
    row(list, 'OUT <small lang="en">coins paid</small>', String(counter.coins_out));
    row(list, '機械割 <small lang="en">payout rate</small>',
        counter.coins_in === 0 ? '-' : (counter.payout_rate * 100).toFixed(1) + '%');
    row(list, '大当り <small lang="en">top prizes</small>', String(counter.top_prizes));
    row(list, '大当り後 <small lang="en">games since</small>', String(counter.games_since_top_prize));
    row(list, '最近の当り <small lang="en">recent hits</small>',
        counter.recent_hits.map(([game, payout]) => `${game}G:${payout}`).join(' ') || '-');
    panel.append(list, slumpGraph(counter.slump));
}

// The counter of `host`'s game in `panel`, brought up to date after every game: as it ends,
// since the picture often stays as it was.
export function connectCounter(host, panel, title) {
    let shown = -1;
    const update = () => {
        const games = host.instance === null ? 0 : host.instance.call('game_games');
        if (games !== shown) {
            shown = games;
            showCounter(panel, counterOf(host.instance), title);
        }
    };
    host.on('frame', update);
    host.on('game', update);
    host.on('started', () => {
        shown = -1;
        update();
    });
    update();
}
