// Catalogue replies for the fake backend; amounts in hundredths as the backend sends them.
.pragma library

function plan(id, name, unitPriceCents, unitTime, quantities) {
    return { id: id, name: name, description: name, unit_price: unitPriceCents, unit_time: unitTime,
             discount: (quantities || []).map(q => ({ quantity: q, discount: 0.9 })),
             traffic: 1024, speed_limit: 0, device_limit: 3 };
}

function method(id, name, platform) {
    return { id: id, name: name, platform: platform, icon: "", fee_percent: 0, fee_amount: 0 };
}

function script(backend, plans, methods, symbol) {
    backend.reply("GET", "/v1/common/site/config",
                  { msg: "success", data: { site_name: "Shop", currency: { currency_unit: "CNY", currency_symbol: symbol ?? "¥" } } });
    backend.reply("GET", "/v1/public/subscribe/list", { msg: "success", data: { list: plans } });
    backend.reply("GET", "/v1/public/portal/payment-method", { msg: "success", data: { list: methods } });
}

function preview(price, amount, couponDiscount) {
    return { msg: "success", data: { price: price, amount: amount, discount: 0,
                                     coupon_discount: couponDiscount || 0, fee_amount: 0 } };
}
