#!/usr/bin/python3
"""Opens the page in headless Chromium on a copy of the sample MSDOS.SYS
and saves a picture of the main window, and one of the whole page.
  page_screenshot.py PAGE_FOLDER SYSTEM_FILE WINDOW.png PAGE.png"""
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

page, system_file, window_png, page_png = sys.argv[1:5]
options = Options()
for flag in ("--headless=new", "--no-sandbox", "--window-size=700,900", "--disable-gpu",
             "--force-device-scale-factor=1", "--hide-scrollbars"):
    options.add_argument(flag)
options.binary_location = "/usr/bin/chromium"
driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
try:
    driver.get("file://" + page + "/index.html")
    end = time.time() + 20
    while driver.execute_script("return document.body.dataset.ready") != "true":
        if time.time() > end:
            raise SystemExit("the page did not get ready")
        time.sleep(0.05)
    driver.find_element(By.ID, "open-input").send_keys(system_file)
    while driver.execute_script("return document.body.dataset.state") != "editing":
        if time.time() > end:
            raise SystemExit("the sample did not open: " + driver.find_element(By.ID, "status").text)
        time.sleep(0.05)
    driver.execute_script("document.activeElement.blur()")
    time.sleep(0.3)  # the last paint
    driver.find_element(By.CSS_SELECTOR, "#form1-place .classic-window").screenshot(window_png)
    driver.save_screenshot(page_png)
finally:
    driver.quit()
