// The volprofile report page: reads the profile document embedded in the
// page (what `volprofile --format json` writes) and draws it as SVG, with a
// tooltip per row, zoom and pan on the price axis and a switch per layer.
//
// Plain JavaScript and SVG, no library: the page opens from disk with
// nothing fetched, and a few hundred lines of our own are easier to check
// for that (and for how text from the inputs reaches the page) than a
// bundled charting library. Text from the data only ever goes in through
// textContent. Each layer is one <path> for all sessions, rebuilt from the
// rows in view, and one pointer listener finds the row under the pointer
// from its position, so 60 sessions of 1,000 rows stay a few dozen nodes.
'use strict';

(() => {
  const SVG_NS = 'http://www.w3.org/2000/svg';

  // ---- Reading the document ----------------------------------------------
  // readDocument is the one place that knows the JSON's names, those
  // `volprofile --format json` writes:
  //   one profile: {title, tick_size, total_volume, volume_decimals, rows,
  //     point_of_control: {price, low, high, volume}, value_area: {share,
  //     low, high, volume}, volume_nodes: [{kind, low, high}] or null,
  //     order_flow (with sides): {buying, selling, unknown, delta},
  //     levels: [{price, low, high, volume, and with sides buying, selling,
  //     unknown, delta, buying_imbalance, selling_imbalance}]};
  //   sessions: [{symbol, session: {name, start, end, zone}, ohlc: {open, high,
  //     low, close} or null, profile: (one profile),
  //     point_of_control_reached_by, naked_points_of_control: [{price,
  //     session}], developing (with --developing): [{end, point_of_control,
  //     value_area_low, value_area_high}]}];
  //   TPO sessions (--profile tpo): [{symbol, session, ohlc, tpo: {title,
  //     tick_size, period, total_count, point_of_control: {price, low, high,
  //     count}, value_area: {share, low, high, count}, initial_balance:
  //     {low, high} or null, single_prints: [{low, high}], poor_high,
  //     poor_low, periods: [{start, end, high, low}], rows: [{price, low,
//     high, count, letters}]}}], which the
  //     page draws by TPO count, with the letters once rows are tall enough.
  // A field that is missing or not of its type is left out of the page,
  // never guessed.

  function num(value) {
    return typeof value === 'number' && Number.isFinite(value) ? value : null;
  }

  function text(value) {
    return typeof value === 'string' ? value : null;
  }

  function object(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value) ? value : {};
  }

  function list(value) {
    return Array.isArray(value) ? value.map(object) : [];
  }

  function instant(value) {
    if (typeof value !== 'string') return null;
    const ms = Date.parse(value);
    return Number.isFinite(ms) ? ms : null;
  }

  function readRow(raw) {
    return {
      low: num(raw.low),
      high: num(raw.high),
      volume: num(raw.volume) ?? 0,
      buy: num(raw.buying),
      sell: num(raw.selling),
      unknown: num(raw.unknown),
      delta: num(raw.delta),
      buyImbalance: raw.buying_imbalance === true,
      sellImbalance: raw.selling_imbalance === true,
      tpo: null,
      letters: null,
    };
  }

  function readProfile(profile) {
    const rows = list(profile.levels)
      .map(readRow)
      .filter((row) => row.low !== null && row.high !== null && row.low <= row.high)
      .sort((a, b) => a.low - b.low);
    const poc = object(profile.point_of_control);
    const area = object(profile.value_area);
    const flow = 'order_flow' in profile ? object(profile.order_flow) : null;
    return {
      title: text(profile.title),
      tick: num(profile.tick_size),
      volumeDecimals: num(profile.volume_decimals),
      rows,
      total: num(profile.total_volume) ?? rows.reduce((sum, row) => sum + row.volume, 0),
      poc: { price: num(poc.price), low: num(poc.low), high: num(poc.high), volume: num(poc.volume) },
      area: { low: num(area.low), high: num(area.high), share: num(area.share), volume: num(area.volume) },
      flow: flow && {
        buying: num(flow.buying), selling: num(flow.selling), unknown: num(flow.unknown), delta: num(flow.delta),
      },
      nodes: list(profile.volume_nodes)
        .map((node) => ({ kind: node.kind === 'low' ? 'low' : 'high', low: num(node.low), high: num(node.high) }))
        .filter((node) => node.low !== null && node.high !== null),
      tpo: null,
    };
  }

  // The TPO profile of a session: rows of counts and letters, no volume.
  // Its total, point of control and value area are counted in TPOs.
  function readTpoProfile(tpo) {
    const rows = list(tpo.rows)
      .map((raw) => ({
        low: num(raw.low), high: num(raw.high), volume: null, buy: null, sell: null, unknown: null, delta: null,
        buyImbalance: false, sellImbalance: false, tpo: num(raw.count), letters: text(raw.letters),
      }))
      .filter((row) => row.low !== null && row.high !== null && row.low <= row.high)
      .sort((a, b) => a.low - b.low);
    const poc = object(tpo.point_of_control);
    const area = object(tpo.value_area);
    const balance = tpo.initial_balance === null ? null : object(tpo.initial_balance);
    const prints = list(tpo.single_prints)
      .map((run) => ({ low: num(run.low), high: num(run.high) }))
      .filter((run) => run.low !== null && run.high !== null);
    return {
      title: text(tpo.title),
      tick: num(tpo.tick_size),
      volumeDecimals: 0,
      rows,
      total: num(tpo.total_count) ?? rows.reduce((sum, row) => sum + (row.tpo ?? 0), 0),
      poc: { price: num(poc.price), low: num(poc.low), high: num(poc.high), volume: num(poc.count) },
      area: { low: num(area.low), high: num(area.high), share: num(area.share), volume: num(area.count) },
      flow: null,
      nodes: [],
      tpo: {
        period: text(tpo.period),
        balance: balance && num(balance.low) !== null && num(balance.high) !== null
          ? { low: num(balance.low), high: num(balance.high) } : null,
        prints,
        poorHigh: tpo.poor_high === true,
        poorLow: tpo.poor_low === true,
        // Each period's price range, for the price layer.
        periods: list(tpo.periods)
          .map((period) => ({ start: instant(period.start), end: instant(period.end), high: num(period.high), low: num(period.low) }))
          .filter((period) => period.start !== null && period.end !== null && period.high !== null && period.low !== null &&
            period.low <= period.high),
      },
    };
  }

  // One entry of the sessions' array.
  function readSession(entry) {
    const session = object(entry.session);
    const ohlc = entry.ohlc === null ? null : object(entry.ohlc);
    return {
      ...('tpo' in entry ? readTpoProfile(object(entry.tpo)) : readProfile(object(entry.profile))),
      name: text(session.name) ?? '',
      symbol: text(entry.symbol),
      start: instant(session.start),
      end: instant(session.end),
      startText: text(session.start),
      endText: text(session.end),
      zone: text(session.zone),
      ohlc: ohlc && {
        open: num(ohlc.open), high: num(ohlc.high), low: num(ohlc.low), close: num(ohlc.close),
      },
      developing: list(entry.developing)
        .map((point) => ({
          end: instant(point.end),
          poc: num(point.point_of_control),
          low: num(point.value_area_low),
          high: num(point.value_area_high),
        }))
        .filter((point) => point.poc !== null),
      // undefined: the document does not say whether a later session reached
      // this session's point of control.
      reachedBy: 'point_of_control_reached_by' in entry ? text(entry.point_of_control_reached_by) : undefined,
      naked: list(entry.naked_points_of_control)
        .map((point) => ({ price: num(point.price), from: text(point.session) }))
        .filter((point) => point.price !== null),
    };
  }

  // The one profile of a run without sessions, as a session of no name.
  function readSingle(doc) {
    return {
      ...readProfile(doc), name: '', symbol: null, start: null, end: null, startText: null, endText: null,
      ohlc: null, developing: [], reachedBy: undefined, naked: [],
    };
  }

  function readDocument(doc) {
    const read = Array.isArray(doc) ? doc.map(object).map(readSession) : [readSingle(object(doc))];
    const sessions = read.filter((session) => session.rows.length > 0);
    sessions.forEach((session, index) => { session.index = index; });
    const title = Array.isArray(doc) ? null : text(object(doc).title);
    const tick = sessions.map((session) => session.tick).find((value) => value !== null && value > 0) ?? null;
    const rows = sessions.flatMap((session) => session.rows);
    return {
      title: title ?? (sessions.length ? sessions[0].title : null) ?? 'Volume profile',
      tick,
      decimals: decimalsOf(tick, rows),
      sessions,
      has: {
        sides: sessions.some((session) => session.flow !== null) &&
          rows.some((row) => row.buy !== null && row.sell !== null),
        imbalances: rows.some((row) => row.buyImbalance || row.sellImbalance),
        volume: rows.some((row) => row.volume !== null),
        tpo: rows.some((row) => row.tpo !== null),
        letters: rows.some((row) => row.letters),
        balance: sessions.some((session) => session.tpo?.balance),
        nodes: sessions.some((session) => session.nodes.length > 0),
        developing: sessions.some((session) => session.developing.length > 0),
        // The price path: each TPO period's range, else each session's
        // open, high, low and close.
        price: sessions.some((session) => session.tpo?.periods.length ||
          (session.ohlc && session.ohlc.high !== null && session.ohlc.low !== null)),
        periods: sessions.some((session) => session.tpo?.periods.length),
        naked: sessions.length > 1 &&
          sessions.some((session) => session.reachedBy !== undefined || session.naked.length > 0),
      },
    };
  }

  // The decimals prices are shown with: those of the tick, or else the most
  // any row's edge needs.
  function decimalsOf(tick, rows) {
    const needs = (value) => {
      for (let d = 0; d <= 12; ++d) {
        const scaled = value * 10 ** d;
        if (Math.abs(scaled - Math.round(scaled)) <= 1e-9 * Math.max(1, Math.abs(scaled))) return d;
      }
      return 12;
    };
    if (tick !== null) return needs(tick);
    return rows.reduce((most, row) => Math.max(most, needs(row.low), needs(row.high)), 0);
  }

  // ---- Numbers as people read them -----------------------------------------

  function groupThousands(digits) {
    return digits.replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  }

  // Volumes as the table shows them: rounded to the decimals the session's
  // volumes carry (`decimals`, its volume_decimals; the JSON's own volumes
  // are exact: a sum of 0.1 and 0.2 is 0.30000000000000004 there),
  // thousands grouped. Without volume_decimals, the shortest text that
  // reads back as the same number.
  function formatVolume(value, decimals) {
    if (value === null) return '';
    let plain = decimals === null || Math.abs(value) >= 1e18 ? String(value) : value.toFixed(decimals);
    if (/e/i.test(plain)) return plain;
    // A volume rounded to zero is not negative.
    if (/^-[0.]+$/.test(plain)) plain = plain.slice(1);
    const sign = plain.startsWith('-') ? '\u2212' : '';
    const [whole, fraction] = plain.replace('-', '').split('.');
    return sign + groupThousands(whole) + (fraction ? '.' + fraction : '');
  }

  function signedVolume(value, decimals) {
    if (value === null) return '';
    const shown = formatVolume(value, decimals);
    return (value > 0 && /[1-9]/.test(shown) ? '+' : '') + shown;
  }

  let priceDecimals = 2;

  function formatPrice(value) {
    if (value === null) return '';
    const fixed = value.toFixed(priceDecimals);
    return fixed.startsWith('-') ? '\u2212' + fixed.slice(1) : fixed;
  }

  function formatSpan(low, high) {
    return low === high ? formatPrice(low) : formatPrice(low) + '\u2013' + formatPrice(high);
  }

  function formatShare(part, total) {
    if (!(total > 0)) return '';
    return (100 * part / total).toFixed(2) + ' %';
  }

  // ---- Times on the sessions' clock ------------------------------------------

  // Instants on the wall clock of the zone that laid out the sessions
  // ("2026-03-15 18:00 EDT"), or in UTC where the document names no zone or
  // the browser does not know it.
  function clockOf(zone) {
    const options = {
      year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit',
      hourCycle: 'h23', timeZoneName: 'short',
    };
    let format;
    try {
      format = new Intl.DateTimeFormat('en-US', { ...options, timeZone: zone ?? 'UTC' });
    } catch (error) {
      format = new Intl.DateTimeFormat('en-US', { ...options, timeZone: 'UTC' });
    }
    const zoneName = format.resolvedOptions().timeZone;
    return {
      zone: zoneName,
      parts(ms) {
        const part = Object.fromEntries(format.formatToParts(new Date(ms)).map(({ type, value }) => [type, value]));
        return {
          date: `${part.year}-${part.month}-${part.day}`, day: `${part.month}-${part.day}`,
          time: `${part.hour}:${part.minute}`, zone: part.timeZoneName,
        };
      },
      text(ms) {
        const p = this.parts(ms);
        return `${p.date} ${p.time} ${p.zone}`;
      },
    };
  }

  // ---- The page's elements --------------------------------------------------

  const $ = (id) => document.getElementById(id);
  const svg = $('chart');
  const box = $('chart-box');
  const tooltip = $('tooltip');

  function svgElement(name, attributes, parent) {
    const element = document.createElementNS(SVG_NS, name);
    for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, value);
    if (parent) parent.appendChild(element);
    return element;
  }

  function svgText(parent, x, y, content, className, anchor) {
    const element = svgElement('text', { x, y, class: className || '' }, parent);
    if (anchor) element.setAttribute('text-anchor', anchor);
    element.textContent = content;
    return element;
  }

  let data;
  try {
    data = readDocument(JSON.parse($('volprofile-data').textContent));
  } catch (error) {
    data = null;
  }
  const model = data || { title: 'Volume profile', sessions: [], has: {}, decimals: 2, tick: null };
  priceDecimals = model.decimals;
  // The tool names the page in its <title>; the document's own title stands
  // in when that is empty.
  if (document.title.trim() === '') document.title = model.title;
  model.title = document.title;
  $('title').textContent = model.title;

  if (model.sessions.length === 0) {
    $('message').hidden = false;
    $('message').textContent = 'This page holds no profile to draw.';
    $('controls').hidden = true;
    return;
  }

  const sessions = model.sessions;
  const single = sessions.length === 1;
  const clock = clockOf(sessions.find((session) => session.zone)?.zone ?? null);
  const half = (model.tick ?? 0) / 2;

  // Largest of a row measure (by a loop: a spread of 100,000 rows would
  // overflow the call stack).
  const largest = (rows, measure) => rows.reduce((most, row) => Math.max(most, measure(row)), 0);
  for (const session of sessions) {
    session.maxVolume = largest(session.rows, (row) => row.volume);
    session.maxDelta = largest(session.rows, (row) => Math.abs(row.delta ?? 0));
    session.maxSide = largest(session.rows, (row) => Math.max(row.buy ?? 0, row.sell ?? 0));
    session.maxTpo = largest(session.rows, (row) => row.tpo ?? 0);
    session.inArea = (row) => session.area.low !== null && row.low >= session.area.low && row.high <= session.area.high;
    session.isPoc = (row) => session.poc.low !== null && row.low === session.poc.low && row.high === session.poc.high;
  }

  // ---- What is drawn: the kind, the layers, the price range in view --------

  const state = {
    kind: 'volume',
    layers: {
      poc: true, va: true, balance: true, nodes: true, imbalances: true, developing: true, naked: true, price: true,
    },
    full: { low: 0, high: 1 },
    view: { low: 0, high: 1 },
    selected: null, // {session, row} chosen by pointer or keyboard
  };

  {
    let low = Infinity;
    let high = -Infinity;
    for (const session of sessions) {
      low = Math.min(low, session.rows[0].low - half);
      high = Math.max(high, session.rows[session.rows.length - 1].high + half);
      for (const point of session.naked) {
        low = Math.min(low, point.price);
        high = Math.max(high, point.price);
      }
    }
    if (!(high > low)) {
      low -= 1;
      high += 1;
    }
    const pad = (high - low) * 0.02;
    state.full = { low: low - pad, high: high + pad };
    state.view = { ...state.full };
  }

  const available = {
    volume: model.has.volume,
    delta: model.has.sides,
    bidask: model.has.sides,
    tpo: model.has.tpo,
  };
  for (const label of document.querySelectorAll('#kinds label')) {
    label.hidden = !available[label.dataset.kind];
  }
  // A choice of one is no choice: the kinds show when there are two.
  $('kinds').hidden = Object.values(available).filter(Boolean).length < 2;
  // A TPO document has no volume: it opens on its counts.
  if (!available.volume) {
    state.kind = 'tpo';
    document.querySelector('#kinds input[value="tpo"]').checked = true;
  }
  const layerPresent = {
    poc: true,
    va: true,
    balance: model.has.balance,
    nodes: model.has.nodes,
    imbalances: model.has.imbalances,
    developing: model.has.developing,
    naked: model.has.naked,
    price: model.has.price && !single,
  };
  for (const label of document.querySelectorAll('#layers label')) {
    label.hidden = !layerPresent[label.dataset.layer ?? label.dataset.option];
  }
  // TPO documents give each period's range; others each session's candle.
  $('price-what').textContent = model.has.periods ? 'high to low by period' : 'each session\u2019s high to low';
  $('price-body-what').hidden = model.has.periods;
  document.querySelector('.swatch[data-mark="price-body"]').hidden = model.has.periods;
  // A TPO chart's letters already tell each period's range: its bars are
  // there to switch on, not drawn through the letters from the start.
  if (model.has.periods) {
    state.layers.price = false;
    document.querySelector('#layers input[name="price"]').checked = false;
  }

  // The SVG's fixed parts; each layer is one path whose d is rebuilt.
  const defs = svgElement('defs', {}, svg);
  const clip = svgElement('clipPath', { id: 'plot-clip' }, defs);
  const clipRect = svgElement('rect', {}, clip);
  const gridPath = svgElement('path', { class: 'grid' }, svg);
  const plot = svgElement('g', { 'clip-path': 'url(#plot-clip)' }, svg);
  const layer = (part, className) => svgElement('path', { class: className, 'data-layer': part }, plot);
  const paths = {
    va: layer('va', 'va-band'),
    balance: layer('balance', 'balance'),
    barOutside: layer('bars', 'bar-outside'),
    barArea: layer('bars', 'bar-area'),
    barPoc: layer('bars', 'bar-poc'),
    barSell: layer('bars', 'bar-sell'),
    barBuy: layer('bars', 'bar-buy'),
    barUnknown: layer('bars', 'bar-unknown'),
    imbalanceSell: layer('imbalances', 'imbalance-sell'),
    imbalanceBuy: layer('imbalances', 'imbalance-buy'),
    poc: layer('poc', 'poc-line'),
    nodesHigh: layer('nodes', 'nodes-high'),
    nodesLow: layer('nodes', 'nodes-low'),
    devArea: layer('developing', 'dev-area'),
    devPoc: layer('developing', 'dev-poc'),
    naked: layer('naked', 'naked'),
    priceRange: layer('price', 'price-range'),
    priceBody: layer('price', 'price-body'),
  };
  const letters = svgElement('g', { class: 'letters', 'data-layer': 'letters' }, plot);
  const highlight = svgElement('rect', { class: 'highlight', visibility: 'hidden' }, plot);
  const framePath = svgElement('path', { class: 'frame' }, svg);
  // The price labels stay in view when the chart scrolls sideways in its
  // box: their group moves by the scroll, over a ground of the page's colour.
  const axis = svgElement('g', { class: 'price-axis' }, svg);
  const axisGround = svgElement('rect', { class: 'axis-ground', x: 0, y: 0 }, axis);
  const axisLabels = svgElement('g', {}, axis);
  const followScroll = () => axis.setAttribute('transform', `translate(${box.scrollLeft} 0)`);
  const headers = svgElement('g', {}, svg);
  svg.appendChild(axis); // over the headers that scroll under it

  // ---- Geometry ---------------------------------------------------------------

  const layout = { width: 0, height: 0, left: 76, right: 14, top: 0, bottom: 0, column: 0 };

  // A session's column is never narrower than this: more sessions than the
  // box holds at that width make the chart wider than its box, which then
  // scrolls (the page itself never does).
  const kMinColumn = 16;

  function measure() {
    const room = Math.max(320, box.clientWidth);
    layout.height = Math.max(240, box.clientHeight);
    layout.top = single ? 12 : 42;
    layout.bottom = single ? 12 : 26;
    layout.column = Math.max(kMinColumn, (room - layout.left - layout.right) / sessions.length);
    layout.width = Math.max(room, layout.left + layout.right + layout.column * sessions.length);
    svg.style.width = `${layout.width}px`;
    svg.style.height = `${layout.height}px`;
  }

  const plotHeight = () => layout.height - layout.top - layout.bottom;
  const yOf = (price) => layout.top + (state.view.high - price) / (state.view.high - state.view.low) * plotHeight();
  const priceAt = (y) => state.view.high - (y - layout.top) / plotHeight() * (state.view.high - state.view.low);
  const columnX = (index) => layout.left + index * layout.column;
  const pad = () => Math.min(8, layout.column * 0.08);
  const round = (value) => Math.round(value * 10) / 10;

  // The rows of a session that reach into the price range in view.
  function visibleRange(session) {
    const { rows } = session;
    let lo = 0;
    let hi = rows.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (rows[mid].high + half < state.view.low) lo = mid + 1;
      else hi = mid;
    }
    let end = lo;
    while (end < rows.length && rows[end].low - half <= state.view.high) ++end;
    return [lo, end];
  }

  // Edges rounded as the path rounds them, so that a row's top is exactly
  // the next row's bottom and no seam shows between them.
  function rowBand(row) {
    const top = round(yOf(row.high + half));
    const bottom = round(yOf(row.low - half));
    const height = bottom - top;
    // A hairline between rows once they are tall enough to show one.
    const gap = height > 4 ? 1 : 0;
    return { top, height: Math.max(height - gap, 0.6) };
  }

  const rect = (x, y, width, height) =>
    `M${round(x)} ${round(y)}h${round(width)}v${round(height)}h${round(-width)}z`;
  // A triangle of 6 by 7 with its base at x, pointing toward +x or -x.
  const arrowhead = (x, middle, direction) =>
    `M${round(x)} ${round(middle - 3.5)}l${6 * direction} 3.5l${-6 * direction} 3.5z`;
  const hline = (x, y, width) => `M${round(x)} ${round(y)}h${round(width)}`;

  // ---- Drawing ----------------------------------------------------------------

  function niceStep(rough) {
    const power = 10 ** Math.floor(Math.log10(rough));
    for (const factor of [1, 2, 2.5, 5, 10]) {
      if (factor * power >= rough) return factor * power;
    }
    return 10 * power;
  }

  function drawAxis() {
    axisLabels.replaceChildren();
    axisGround.setAttribute('width', layout.left - 1);
    axisGround.setAttribute('height', layout.height);
    followScroll();
    const span = state.view.high - state.view.low;
    let step = niceStep(span / Math.max(2, plotHeight() / 42));
    if (model.tick) step = Math.max(step, model.tick);
    let grid = '';
    const firstLine = Math.ceil(state.view.low / step) * step;
    for (let price = firstLine; price <= state.view.high + step * 1e-9; price += step) {
      const y = yOf(price);
      grid += hline(layout.left, y, layout.width - layout.left - layout.right);
      svgText(axisLabels, layout.left - 6, y + 4, formatPrice(price), 'axis-label', 'end');
    }
    gridPath.setAttribute('d', grid);
    let frame = rect(layout.left, layout.top, layout.width - layout.left - layout.right, plotHeight());
    for (let i = 1; i < sessions.length; ++i) {
      frame += `M${round(columnX(i))} ${layout.top}v${round(plotHeight())}`;
    }
    framePath.setAttribute('d', frame);
    clipRect.setAttribute('x', layout.left);
    clipRect.setAttribute('y', layout.top);
    clipRect.setAttribute('width', layout.width - layout.left - layout.right);
    clipRect.setAttribute('height', plotHeight());
  }

  // The session's start for the time axis on the sessions' clock ("from
  // 03-15 18:00 EDT" for a day session named 2026-03-16 that starts the
  // evening before in New York); nothing when the document gives no start
  // (its name is on the header already).
  function startLabel(session) {
    if (session.start === null) return '';
    const p = clock.parts(session.start);
    return layout.column >= 100 ? `from ${p.day} ${p.time} ${p.zone}` : p.day;
  }

  // Session names on top and their starts below, as many as fit.
  function drawHeaders() {
    headers.replaceChildren();
    if (single) return;
    const every = Math.max(1, Math.ceil(80 / layout.column));
    for (const session of sessions) {
      if (session.index % every !== 0) continue;
      const x = columnX(session.index) + 3;
      const name = session.symbol ? `${session.symbol} ${session.name}` : session.name;
      svgText(headers, x, 15, name || `Session ${session.index + 1}`, 'session-name');
      if (layout.column >= 130) {
        const poc = session.poc.price === null ? '' : `POC ${formatPrice(session.poc.price)}`;
        const total = formatVolume(session.total, session.volumeDecimals) + (session.tpo ? ' TPOs' : '');
        svgText(headers, x, 30, `${poc} \u00b7 ${total}`, 'session-summary');
      }
      const start = startLabel(session);
      if (start) svgText(headers, x, layout.height - 8, start, 'axis-label');
    }
  }

  function drawBars() {
    const parts = {
      barOutside: '', barArea: '', barPoc: '', barSell: '', barBuy: '', barUnknown: '', imbalanceSell: '', imbalanceBuy: '',
    };
    const marks = state.layers.imbalances && model.has.imbalances;
    const kind = state.kind;
    const withLetters = lettersShown();
    for (const session of sessions) {
      const x0 = columnX(session.index) + pad();
      const width = layout.column - 2 * pad();
      const centre = x0 + width / 2;
      const [from, to] = visibleRange(session);
      for (let i = from; i < to; ++i) {
        const row = session.rows[i];
        const band = rowBand(row);
        // Where the row's drawing ends on the left and on the right, for its
        // imbalance marks.
        let left = centre;
        let right = centre;
        if (kind === 'volume' || kind === 'tpo') {
          const value = kind === 'tpo' ? row.tpo ?? 0 : row.volume;
          const max = kind === 'tpo' ? session.maxTpo : session.maxVolume;
          left = x0;
          right = x0;
          if (kind === 'volume' && row.buy !== null && row.sell !== null && max > 0) {
            // Where the sides were read, the volume bar is its selling,
            // buying and unknown parts end to end.
            for (const [part, side] of [['barSell', row.sell], ['barBuy', row.buy], ['barUnknown', row.unknown ?? 0]]) {
              const length = width * side / max;
              if (length > 0) parts[part] += rect(right, band.top, length, band.height);
              right += Math.max(length, 0);
            }
          } else if (value > 0 && max > 0 && !(withLetters && row.letters)) {
            const part = session.isPoc(row) ? 'barPoc' : session.inArea(row) ? 'barArea' : 'barOutside';
            right = x0 + width * value / max;
            parts[part] += rect(x0, band.top, right - x0, band.height);
          }
        } else if (kind === 'delta') {
          if (row.delta && session.maxDelta > 0) {
            const length = (width / 2) * Math.abs(row.delta) / session.maxDelta;
            if (row.delta > 0) {
              parts.barBuy += rect(centre, band.top, length, band.height);
              right += length;
            } else {
              parts.barSell += rect(centre - length, band.top, length, band.height);
              left -= length;
            }
          }
        } else if (kind === 'bidask' && session.maxSide > 0) {
          const sell = (width / 2) * (row.sell ?? 0) / session.maxSide;
          const buy = (width / 2) * (row.buy ?? 0) / session.maxSide;
          if (sell > 0) parts.barSell += rect(centre - sell, band.top, sell, band.height);
          if (buy > 0) parts.barBuy += rect(centre, band.top, buy, band.height);
          left -= sell;
          right += buy;
        }
        // An imbalance is a small dark arrowhead of its side's colour just
        // past the row's drawing, pointing away from it: selling on the left
        // and buying on the right where the sides are drawn apart, both
        // after the bar where it grows from the left.
        if (!marks || !(row.buyImbalance || row.sellImbalance)) continue;
        const grows = kind === 'volume' || kind === 'tpo';
        const middle = band.top + band.height / 2;
        // Kept inside the column when a bar fills it.
        const first = columnX(session.index) + 7;
        const last = columnX(session.index + 1) - 7;
        const toRight = (x) => arrowhead(Math.min(x, last), middle, 1);
        if (row.sellImbalance) {
          parts.imbalanceSell += grows ? toRight(right + 1) : arrowhead(Math.max(left - 1, first), middle, -1);
        }
        if (row.buyImbalance) parts.imbalanceBuy += toRight(right + (grows && row.sellImbalance ? 8 : 1));
      }
    }
    for (const [part, d] of Object.entries(parts)) paths[part].setAttribute('d', d);
    // The key names the bars' colours that are drawn.
    for (const entry of document.querySelectorAll('#key [data-key]')) {
      const drawn = Object.values(paths).find((path) => path.classList.contains(entry.dataset.key));
      entry.hidden = !drawn || (drawn.getAttribute('d') ?? '') === '';
    }
    $('palette-choice').hidden = !model.has.sides;
    $('key').hidden = !model.has.sides && [...document.querySelectorAll('#key [data-key]')].every((entry) => entry.hidden);
  }

  // TPO letters are drawn in place of the bars whenever the rows are tall
  // enough to read them: a monospaced face sized to the row, made smaller
  // (down to kLeastLetters px) for a long row to fit its column, cut with
  // an ellipsis past that. The size is one for the whole chart.
  const kLeastLetters = 6;

  function letterSize() {
    if (state.kind !== 'tpo' || !model.has.letters) return null;
    let rowHeight = Infinity;
    let longest = 1;
    for (const session of sessions) {
      for (const row of session.rows) {
        rowHeight = Math.min(rowHeight, yOf(row.low - half) - yOf(row.high + half));
        longest = Math.max(longest, row.letters ? row.letters.length : 0);
      }
    }
    // A monospaced face advances about 0.6 of its size a letter.
    const room = layout.column - 2 * pad() - 4;
    const size = Math.min(13, rowHeight * 0.8, Math.max(kLeastLetters, room / (0.6 * longest)));
    return size >= kLeastLetters ? Math.floor(size * 2) / 2 : null;
  }

  function lettersShown() {
    return letterSize() !== null;
  }

  function drawLetters() {
    letters.replaceChildren();
    const size = letterSize();
    if (size === null) return;
    letters.style.fontSize = `${size}px`;
    let budget = 6000;
    for (const session of sessions) {
      const [from, to] = visibleRange(session);
      const x0 = columnX(session.index) + pad();
      const fits = Math.max(1, Math.floor((layout.column - 2 * pad() - 4) / (0.6 * size)));
      for (let i = from; i < to && budget > 0; ++i, --budget) {
        const row = session.rows[i];
        if (!row.letters) continue;
        const band = rowBand(row);
        const shown = row.letters.length > fits ? row.letters.slice(0, fits - 1) + '\u2026' : row.letters;
        const part = session.isPoc(row) ? 'letter-row at-poc' : session.inArea(row) ? 'letter-row in-area' : 'letter-row';
        svgText(letters, x0 + 2, band.top + band.height / 2 + size * 0.35, shown, part);
      }
    }
  }

  function drawLevels() {
    let area = '';
    let balance = '';
    let poc = '';
    let nodesHigh = '';
    let nodesLow = '';
    let devPoc = '';
    let devArea = '';
    for (const session of sessions) {
      const x0 = columnX(session.index);
      const width = layout.column;
      if (state.layers.va && session.area.low !== null && session.area.high !== null) {
        const top = yOf(session.area.high + half);
        area += rect(x0, top, width, yOf(session.area.low - half) - top);
      }
      // The initial balance as a bar at the column's left edge, as TPO
      // charts mark it.
      if (state.layers.balance && session.tpo?.balance) {
        const top = yOf(session.tpo.balance.high + half);
        balance += rect(x0 + 2, top, 3, yOf(session.tpo.balance.low - half) - top);
      }
      if (state.layers.poc && session.poc.low !== null) {
        if (state.kind === 'tpo') {
          // A TPO chart's point of control outlines its row: a line would
          // strike through the letters.
          const band = rowBand({ low: session.poc.low, high: session.poc.high });
          poc += rect(x0 + pad() / 2, band.top, width - pad(), band.height);
        } else {
          poc += hline(x0, yOf((session.poc.low + session.poc.high) / 2), width);
        }
      }
      if (state.layers.nodes) {
        for (const node of session.nodes) {
          // A bracket at the column's right edge over the node's rows, or
          // a line across the column when asked for.
          const top = yOf(node.high + half);
          const height = Math.max(yOf(node.low - half) - top, 3);
          const mark = $('node-lines').checked ? hline(x0, yOf((node.low + node.high) / 2), width)
            : `M${round(x0 + width - 7)} ${round(top)}h5v${round(height)}h-5`;
          if (node.kind === 'low') nodesLow += mark;
          else nodesHigh += mark;
        }
      }
      if (state.layers.developing && session.developing.length) {
        const points = session.developing;
        const span = session.start !== null && session.end !== null && session.end > session.start;
        const xAt = (point, k) => {
          const share = span && point.end !== null ? (point.end - session.start) / (session.end - session.start)
            : (k + 1) / points.length;
          return x0 + pad() + Math.min(1, Math.max(0, share)) * (width - 2 * pad());
        };
        const series = (key) => points.reduce((d, point, k) => (point[key] === null ? d
          : d + `${d === '' || points[k - 1]?.[key] === null ? 'M' : 'L'}${round(xAt(point, k))} ${round(yOf(point[key]))}`), '');
        devPoc += series('poc');
        devArea += series('low') + series('high');
      }
    }
    paths.va.setAttribute('d', area);
    paths.balance.setAttribute('d', balance);
    paths.poc.setAttribute('d', poc);
    paths.nodesHigh.setAttribute('d', nodesHigh);
    paths.nodesLow.setAttribute('d', nodesLow);
    paths.devPoc.setAttribute('d', devPoc);
    paths.devArea.setAttribute('d', devArea);
    paths.naked.setAttribute('d', state.layers.naked && model.has.naked ? nakedRays() : '');
    drawPrice();
  }

  // The price path behind each session's profile: a high-low bar per TPO
  // period at its time across the column, or where the document has no
  // periods the session's candle (high to low, and its body from open to
  // close) at the column's right edge.
  function drawPrice() {
    let range = '';
    let body = '';
    if (state.layers.price && layerPresent.price) {
      const vline = (x, top, bottom) => `M${round(x)} ${round(top)}V${round(Math.max(bottom, top + 1))}`;
      for (const session of sessions) {
        const x0 = columnX(session.index) + pad();
        const width = layout.column - 2 * pad();
        const periods = session.tpo?.periods ?? [];
        if (periods.length && session.start !== null && session.end !== null && session.end > session.start) {
          for (const period of periods) {
            const share = ((period.start + period.end) / 2 - session.start) / (session.end - session.start);
            const x = x0 + Math.min(1, Math.max(0, share)) * width;
            range += vline(x, yOf(period.high + half), yOf(period.low - half));
          }
        } else if (session.ohlc && session.ohlc.high !== null && session.ohlc.low !== null) {
          const { open, high, low, close } = session.ohlc;
          const x = columnX(session.index + 1) - Math.max(3, Math.min(14, layout.column * 0.12));
          range += vline(x, yOf(high + half), yOf(low - half));
          if (open !== null && close !== null) {
            body += vline(x, yOf(Math.max(open, close) + half), yOf(Math.min(open, close) - half));
          }
        }
      }
    }
    paths.priceRange.setAttribute('d', range);
    paths.priceBody.setAttribute('d', body);
  }

  // Rays from each session's point of control to the middle of the session
  // that reached it, or to the right edge while none has. Points of control
  // of earlier sessions that are not on the page (--last leaves them out)
  // are known from the sessions' lists of naked ones: a ray from the first
  // session that lists one to the session after the last that does, which
  // reached it.
  function nakedRays() {
    // Sessions are named per symbol: two symbols have the same days.
    const key = (symbol, name) => `${symbol ?? ''}\u0000${name}`;
    const byName = new Map(sessions.map((session) => [key(session.symbol, session.name), session]));
    const right = layout.width - layout.right;
    const middle = (session) => columnX(session.index) + layout.column / 2;
    let d = '';
    for (const session of sessions) {
      if (session.reachedBy === undefined || session.poc.low === null) continue;
      const reached = session.reachedBy === null ? null : byName.get(key(session.symbol, session.reachedBy));
      const x0 = columnX(session.index + 1);
      const x1 = reached ? middle(reached) : right;
      if (x1 > x0) d += hline(x0, yOf((session.poc.low + session.poc.high) / 2), x1 - x0);
    }
    const earlier = new Map();
    for (const session of sessions) {
      for (const point of session.naked) {
        if (byName.has(key(session.symbol, point.from))) continue;
        const ray = `${key(session.symbol, point.from)}\u0000${point.price}`;
        const span = earlier.get(ray);
        if (span) span.last = session;
        else earlier.set(ray, { price: point.price, first: session, last: session });
      }
    }
    for (const { price, first, last } of earlier.values()) {
      const next = sessions.find((session) => session.index > last.index && session.symbol === last.symbol);
      const x0 = columnX(first.index);
      d += hline(x0, yOf(price), (next ? middle(next) : right) - x0);
    }
    return d;
  }

  function drawHighlight() {
    const chosen = state.selected;
    if (!chosen) {
      highlight.setAttribute('visibility', 'hidden');
      return;
    }
    const row = sessions[chosen.session].rows[chosen.row];
    const band = rowBand(row);
    highlight.setAttribute('x', round(columnX(chosen.session) + 1));
    highlight.setAttribute('y', round(band.top));
    highlight.setAttribute('width', round(Math.max(layout.column - 2, 1)));
    highlight.setAttribute('height', round(Math.max(band.height, 2)));
    highlight.setAttribute('visibility', 'visible');
  }

  // Drops the labels of `groups` that would leave the chart or cover a
  // label kept before them, in the order they were drawn: names of
  // sessions too narrow for them, the last one at the right edge.
  function keepClear(groups) {
    const kept = [];
    for (const group of groups) {
      for (const label of [...group.children]) {
        const b = label.getBBox();
        const box = { left: b.x, top: b.y, right: b.x + b.width, bottom: b.y + b.height };
        const outside = box.left < 0 || box.top < 0 || box.right > layout.width || box.bottom > layout.height;
        if (outside || kept.some((k) => box.left < k.right && k.left < box.right && box.top < k.bottom && k.top < box.bottom)) {
          label.remove();
        } else {
          kept.push(box);
        }
      }
    }
  }

  let rendered = false;

  function draw() {
    measure();
    svg.setAttribute('viewBox', `0 0 ${layout.width} ${layout.height}`);
    drawAxis();
    drawHeaders();
    drawLevels();
    drawBars();
    drawLetters();
    drawHighlight();
    keepClear([axisLabels, headers]);
    if (!rendered) {
      rendered = true;
      performance.mark('volprofile-first-render');
      document.body.dataset.rendered = 'true';
    }
  }

  let drawPending = false;
  function redraw() {
    if (drawPending) return;
    drawPending = true;
    requestAnimationFrame(() => {
      drawPending = false;
      draw();
      if (state.selected) showRow(state.selected.session, state.selected.row, null);
    });
  }

  // ---- Summaries and the tooltip ----------------------------------------------

  function pairs(list, items) {
    for (const [name, value, field] of items) {
      const dt = document.createElement('dt');
      dt.textContent = name;
      const dd = document.createElement('dd');
      dd.textContent = value;
      if (field) dd.dataset.field = field;
      list.append(dt, dd);
    }
  }

  function sessionFacts(session) {
    const volume = (value) => formatVolume(value, session.volumeDecimals);
    const facts = [];
    if (session.symbol) facts.push(['Symbol', session.symbol, 'symbol']);
    // On the sessions' clock, and in UTC as the document gives them.
    if (session.start !== null) facts.push(['From', clock.text(session.start), 'start']);
    if (session.end !== null) facts.push(['To', clock.text(session.end), 'end']);
    if (session.startText && clock.zone !== 'UTC') facts.push(['From (UTC)', session.startText, 'start-utc']);
    if (session.ohlc) {
      const { open, high, low, close } = session.ohlc;
      facts.push(['Open, high', `${formatPrice(open)}, ${formatPrice(high)}`, 'open-high']);
      facts.push(['Low, close', `${formatPrice(low)}, ${formatPrice(close)}`, 'low-close']);
    }
    facts.push([session.tpo ? 'TPOs' : 'Volume', volume(session.total), 'total']);
    if (session.tpo?.period) facts.push(['Period', session.tpo.period, 'period']);
    if (session.poc.low !== null) {
      facts.push(['Point of control', formatSpan(session.poc.low, session.poc.high), 'poc']);
    }
    if (session.area.low !== null) {
      facts.push([`Value area (${session.area.share ?? ''} %)`, formatSpan(session.area.low, session.area.high), 'value-area']);
    }
    if (session.flow && session.flow.delta !== null) {
      facts.push(['Buying', volume(session.flow.buying), 'session-buying']);
      facts.push(['Selling', volume(session.flow.selling), 'session-selling']);
      if (session.flow.unknown) facts.push(['Side unknown', volume(session.flow.unknown), 'session-unknown']);
      facts.push(['Delta', signedVolume(session.flow.delta, session.volumeDecimals), 'session-delta']);
    }
    if (session.tpo?.balance) {
      facts.push(['Initial balance', formatSpan(session.tpo.balance.low, session.tpo.balance.high), 'initial-balance']);
    }
    if (session.tpo?.prints.length) {
      facts.push(['Single prints', session.tpo.prints.map((run) => formatSpan(run.low, run.high)).join(', '), 'single-prints']);
    }
    if (session.tpo?.poorHigh || session.tpo?.poorLow) {
      facts.push(['Poor', [session.tpo.poorHigh && 'high', session.tpo.poorLow && 'low'].filter(Boolean).join(' and '), 'poor']);
    }
    facts.push(['Rows', String(session.rows.length), 'rows']);
    return facts;
  }

  function fillSummary() {
    const summary = $('summary');
    if (single) {
      const facts = sessionFacts(sessions[0]);
      summary.textContent = facts.map(([name, value]) => `${name}: ${value}`).join(' \u00b7 ');
    } else {
      const firstName = sessions[0].name;
      const lastName = sessions[sessions.length - 1].name;
      const zone = sessions.some((session) => session.start !== null) ? ` Times in ${clock.zone}.` : '';
      summary.textContent = `${sessions.length} sessions, ${firstName} to ${lastName}.${zone} ` +
        'Point at a session\u2019s name for its summary.';
    }
  }

  // Places the tooltip at (x, y) of the chart's box, within the part of
  // the box in view (the chart may be scrolled sideways in it).
  function placeTooltip(x, y) {
    tooltip.hidden = false;
    const first = box.scrollLeft;
    const boxWidth = first + box.clientWidth;
    const boxHeight = box.clientHeight;
    const width = tooltip.offsetWidth;
    const height = tooltip.offsetHeight;
    let left = x + 16;
    if (left + width > boxWidth) left = Math.max(first, x - width - 16);
    let top = y + 12;
    if (top + height > boxHeight) top = Math.max(0, boxHeight - height);
    tooltip.style.left = `${left}px`;
    tooltip.style.top = `${top}px`;
  }

  function showRow(sessionIndex, rowIndex, at) {
    const session = sessions[sessionIndex];
    const row = session.rows[rowIndex];
    const volume = (value) => formatVolume(value, session.volumeDecimals);
    state.selected = { session: sessionIndex, row: rowIndex };
    drawHighlight();
    tooltip.replaceChildren();
    if (!single || session.name) {
      const heading = document.createElement('h2');
      heading.textContent = session.symbol ? `${session.symbol} ${session.name}` : session.name;
      tooltip.append(heading);
    }
    const list = document.createElement('dl');
    const items = [
      ['Price', formatSpan(row.low, row.high), 'price'],
    ];
    if (row.volume !== null) items.push(['Volume', volume(row.volume), 'volume']);
    // Sides only where the trades' sides were read: elsewhere there are none
    // to show, not sides of zero.
    if (row.buy !== null && row.sell !== null) {
      items.push(['Buying', volume(row.buy), 'buying'], ['Selling', volume(row.sell), 'selling']);
      if (row.unknown) items.push(['Side unknown', volume(row.unknown), 'unknown']);
      items.push(['Delta', signedVolume(row.delta, session.volumeDecimals), 'delta']);
    }
    // Of the session's volume, or of its TPOs in a TPO profile.
    items.push(['Share of the session', formatShare(row.volume ?? row.tpo ?? 0, session.total), 'share']);
    if (row.tpo !== null) items.push(['TPO', String(row.tpo), 'tpo']);
    if (row.letters) items.push(['Letters', row.letters, 'letters']);
    if (row.buyImbalance || row.sellImbalance) {
      const sides = [row.buyImbalance && 'buying', row.sellImbalance && 'selling'].filter(Boolean);
      items.push(['Imbalance', sides.join(' and '), 'imbalance']);
    }
    pairs(list, items);
    tooltip.append(list);
    const band = rowBand(row);
    if (!at) scrollToColumn(sessionIndex);
    const point = at || { x: columnX(sessionIndex) + layout.column * 0.6, y: band.top + band.height / 2 };
    placeTooltip(point.x, point.y);
  }

  // Scrolls the chart's box to a session's column when it is out of view.
  function scrollToColumn(sessionIndex) {
    const left = columnX(sessionIndex);
    const right = left + layout.column;
    if (left < box.scrollLeft + layout.left || right > box.scrollLeft + box.clientWidth) {
      box.scrollLeft = Math.max(0, left - box.clientWidth / 2);
    }
  }

  function showSession(sessionIndex, at) {
    const session = sessions[sessionIndex];
    state.selected = null;
    drawHighlight();
    tooltip.replaceChildren();
    const heading = document.createElement('h2');
    heading.textContent = session.name || `Session ${sessionIndex + 1}`;
    const list = document.createElement('dl');
    pairs(list, sessionFacts(session));
    tooltip.append(heading, list);
    placeTooltip(at.x, at.y);
  }

  function hideTooltip() {
    tooltip.hidden = true;
    state.selected = null;
    drawHighlight();
  }

  // The row under a point of the chart, in its session's column.
  function rowAt(x, y) {
    const index = Math.floor((x - layout.left) / layout.column);
    if (index < 0 || index >= sessions.length || y < layout.top || y > layout.top + plotHeight()) return null;
    const price = priceAt(y);
    const { rows } = sessions[index];
    let lo = 0;
    let hi = rows.length - 1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (rows[mid].high + half < price) lo = mid + 1;
      else if (rows[mid].low - half > price) hi = mid - 1;
      else return { session: index, row: mid };
    }
    return null;
  }

  // ---- Zoom and pan --------------------------------------------------------------

  function setView(low, high) {
    const fullSpan = state.full.high - state.full.low;
    const finest = Math.max((model.tick || fullSpan / 1000) * 4, fullSpan / 1e6);
    let span = Math.min(Math.max(high - low, finest), fullSpan);
    let start = Math.min(Math.max(low, state.full.low), state.full.high - span);
    if (!Number.isFinite(start) || !Number.isFinite(span)) {
      start = state.full.low;
      span = fullSpan;
    }
    state.view = { low: start, high: start + span };
    redraw();
  }

  function zoom(factor, aroundPrice) {
    const around = aroundPrice ?? (state.view.low + state.view.high) / 2;
    setView(around - (around - state.view.low) * factor, around + (state.view.high - around) * factor);
  }

  function pan(byPrice) {
    setView(state.view.low + byPrice, state.view.high + byPrice);
  }

  function pointerPosition(event) {
    const bounds = svg.getBoundingClientRect();
    return {
      x: (event.clientX - bounds.left) * layout.width / bounds.width,
      y: (event.clientY - bounds.top) * layout.height / bounds.height,
      boxX: event.clientX - box.getBoundingClientRect().left + box.scrollLeft,
      boxY: event.clientY - box.getBoundingClientRect().top,
    };
  }

  function hover(event) {
    const at = pointerPosition(event);
    if (!single && at.y < layout.top && at.x >= layout.left) {
      const index = Math.floor((at.x - layout.left) / layout.column);
      if (index >= 0 && index < sessions.length) {
        showSession(index, { x: at.boxX, y: at.boxY });
        return;
      }
    }
    const found = rowAt(at.x, at.y);
    if (found) showRow(found.session, found.row, { x: at.boxX, y: at.boxY });
    else hideTooltip();
  }

  let drag = null;

  svg.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    const at = pointerPosition(event);
    drag = { y: at.y, x: at.x, view: { ...state.view }, moved: false, id: event.pointerId };
    svg.setPointerCapture(event.pointerId);
  });

  svg.addEventListener('pointermove', (event) => {
    if (drag && drag.id === event.pointerId) {
      const at = pointerPosition(event);
      const dy = at.y - drag.y;
      if (!drag.moved && Math.abs(dy) + Math.abs(at.x - drag.x) < 4) return;
      drag.moved = true;
      svg.classList.add('dragging');
      hideTooltip();
      const perPixel = (drag.view.high - drag.view.low) / plotHeight();
      setView(drag.view.low + dy * perPixel, drag.view.high + dy * perPixel);
      return;
    }
    hover(event);
  });

  const endDrag = (event) => {
    if (!drag || drag.id !== event.pointerId) return;
    const tapped = !drag.moved;
    drag = null;
    svg.classList.remove('dragging');
    // A tap (touch has no hover) shows the row under it.
    if (tapped && event.type === 'pointerup') hover(event);
  };
  svg.addEventListener('pointerup', endDrag);
  svg.addEventListener('pointercancel', endDrag);
  svg.addEventListener('pointerleave', () => {
    if (!drag && document.activeElement !== svg) hideTooltip();
  });

  svg.addEventListener('wheel', (event) => {
    event.preventDefault();
    const at = pointerPosition(event);
    const factor = Math.exp(Math.max(-1, Math.min(1, event.deltaY * 0.002)));
    zoom(factor, at.y >= layout.top ? priceAt(at.y) : null);
  }, { passive: false });

  // Keyboard: rows and sessions by arrows, zoom and pan by keys.
  function selectByKeyboard(sessionIndex, rowIndex) {
    const session = sessions[sessionIndex];
    const row = session.rows[rowIndex];
    const span = state.view.high - state.view.low;
    if (row.high + half > state.view.high || row.low - half < state.view.low) {
      const middle = (row.low + row.high) / 2;
      setView(middle - span / 2, middle + span / 2);
    }
    showRow(sessionIndex, rowIndex, null);
  }

  function rowNearPrice(session, price) {
    let best = 0;
    session.rows.forEach((row, index) => {
      const distance = Math.abs((row.low + row.high) / 2 - price);
      const bestRow = session.rows[best];
      if (distance < Math.abs((bestRow.low + bestRow.high) / 2 - price)) best = index;
    });
    return best;
  }

  svg.addEventListener('keydown', (event) => {
    const chosen = state.selected;
    const span = state.view.high - state.view.low;
    const pocRow = (index) => Math.max(0, sessions[index].rows.findIndex((row) => sessions[index].isPoc(row)));
    switch (event.key) {
      case 'ArrowUp':
      case 'ArrowDown': {
        const step = event.key === 'ArrowUp' ? 1 : -1;
        if (!chosen) selectByKeyboard(0, pocRow(0));
        else {
          const count = sessions[chosen.session].rows.length;
          selectByKeyboard(chosen.session, Math.min(count - 1, Math.max(0, chosen.row + step)));
        }
        break;
      }
      case 'ArrowLeft':
      case 'ArrowRight': {
        const step = event.key === 'ArrowRight' ? 1 : -1;
        if (!chosen) {
          selectByKeyboard(0, pocRow(0));
          break;
        }
        const next = Math.min(sessions.length - 1, Math.max(0, chosen.session + step));
        const row = sessions[chosen.session].rows[chosen.row];
        selectByKeyboard(next, rowNearPrice(sessions[next], (row.low + row.high) / 2));
        break;
      }
      case '+':
      case '=':
        zoom(1 / 1.5);
        break;
      case '-':
      case '_':
        zoom(1.5);
        break;
      case 'PageUp':
        pan(span * 0.5);
        break;
      case 'PageDown':
        pan(-span * 0.5);
        break;
      case '0':
      case 'Home':
        setView(state.full.low, state.full.high);
        break;
      case 'Escape':
        hideTooltip();
        break;
      default:
        return;
    }
    event.preventDefault();
  });
  svg.addEventListener('blur', hideTooltip);

  // ---- Controls ----------------------------------------------------------------

  for (const input of document.querySelectorAll('#kinds input')) {
    input.addEventListener('change', () => {
      if (input.checked) {
        state.kind = input.value;
        redraw();
      }
    });
  }
  for (const input of document.querySelectorAll('#layers input')) {
    input.addEventListener('change', () => {
      state.layers[input.name] = input.checked;
      redraw();
    });
  }
  $('node-lines').addEventListener('change', () => redraw());
  $('palette').addEventListener('change', () => {
    document.documentElement.classList.toggle('blue-orange', $('palette').checked);
  });
  $('zoom-in').addEventListener('click', () => zoom(1 / 1.5));
  $('zoom-out').addEventListener('click', () => zoom(1.5));
  $('zoom-reset').addEventListener('click', () => setView(state.full.low, state.full.high));

  svg.setAttribute('aria-label', single ? `Volume profile: ${model.title}`
    : `Volume profiles of ${sessions.length} sessions: ${model.title}`);
  fillSummary();
  draw();
  box.addEventListener('scroll', followScroll, { passive: true });
  new ResizeObserver(() => redraw()).observe(box);
})();
